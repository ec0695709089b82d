#pragma once

#include "UI/Values/VNActions.h"

namespace varnel {

class BarRoundModel;
class MenuBarRenderer;
class PreferencesWindowModel;

/// What every page of one settings window is built with: the window's model (live dashboard model,
/// selection, preview copy), the renderer of the item pictures, the preview copy as the pictures read
/// it, the application's actions, whether the Open-Meteo service is offered (forwarded to the
/// weather form), and the live figures as the pictures read them, for a preview that shows what the
/// status item shows as it moves (none: such a preview reads the preview copy). Main thread;
/// everything referenced outlives the window's pages.
struct SettingsPageContext {
    PreferencesWindowModel& window;
    MenuBarRenderer& renderer;
    const BarRoundModel& previewBar;
    VNActions actions;
    bool offersOpenMeteo = false;
    const BarRoundModel* liveBar = nullptr;
};

}  // namespace varnel
