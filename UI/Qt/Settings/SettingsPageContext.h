#pragma once

#include "UI/Values/VNActions.h"

namespace varnel {

class BarRoundModel;
class MenuBarRenderer;
class PreferencesWindowModel;

/// What every page of one settings window is built with: the window's model (live dashboard model,
/// selection, preview copy), the renderer of the item pictures, the preview copy as the pictures read
/// it, the application's actions, and whether the Open-Meteo service is offered (forwarded to the
/// weather form). Main thread; everything referenced outlives the window's pages.
struct SettingsPageContext {
    PreferencesWindowModel& window;
    MenuBarRenderer& renderer;
    const BarRoundModel& previewBar;
    VNActions actions;
    bool offersOpenMeteo = false;
};

}  // namespace varnel
