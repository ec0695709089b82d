#pragma once

#include <QWidget>
#include <functional>
#include <unordered_map>
#include "UI/Qt/Settings/WeatherSettingsPane.h"
#include "UI/Settings/PreferencesWindowModel.h"

namespace varnel {

struct SettingsPageContext;

/// The table through which the settings window's pages plug in: one builder per page of
/// `SettingsPage`, given the selected pane and the window's context, returning the page (the caller
/// takes it). A page without a builder shows its navigation title over an empty form, except the
/// weather page, which is `WeatherSettingsPane` with the form `weatherForm` makes (without one, the
/// weather settings form drawn with the window's renderer). Main thread.
struct SettingsPageBuilders {
    using Builder = std::function<QWidget*(const PreferencesPane&, const SettingsPageContext&)>;

    std::unordered_map<SettingsPage, Builder> pages;
    WeatherSettingsPane::FormBuilder weatherForm;

    /// The pages with builders of their own: the five module pages, the sensors page (fan control),
    /// the Menu Bar page and the Performance page (`build` makes the weather page with its form).
    static SettingsPageBuilders standard();

    /// The page for `pane`: its builder's, or the unfilled page.
    QWidget* build(const PreferencesPane& pane, const SettingsPageContext& context) const;
};

}  // namespace varnel
