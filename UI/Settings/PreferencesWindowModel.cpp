/*
 * Maps the sidebar selection to the page the detail column builds, lists the sidebar's fixed and
 * module rows, and keeps a preview copy of the dashboard model for the settings window. The copy
 * is taken once in the constructor. startShowing then writes the live sensors and weather
 * preferences into it and keeps them current through two observations held as members.
 */
#include "UI/Settings/PreferencesWindowModel.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

SettingsPage detailPage(const std::optional<PreferencesPane>& selection) {
    if (!selection) return SettingsPage::general;
    switch (selection->page) {
        case PreferencesPane::Page::module:
            if (selection->kind == ModuleKind::sensors) return SettingsPage::sensors;
            if (selection->kind == ModuleKind::weather) return SettingsPage::weather;
            // A module pane for any other kind gets the generic module page; one with no kind
            // falls back to general.
            return selection->kind ? SettingsPage::module : SettingsPage::general;
        case PreferencesPane::Page::about:
            return SettingsPage::about;
        case PreferencesPane::Page::general:
            return SettingsPage::general;
        case PreferencesPane::Page::modules:
            return SettingsPage::modules;
        case PreferencesPane::Page::performance:
            return SettingsPage::performance;
    }
    // Reached only for a page value outside the listed cases.
    return SettingsPage::general;
}

PreferencesWindowModel::PreferencesWindowModel(DashboardModel& model, PreferencesPane initialPane)
    : model_(model), previewData_(model.barPreviewCopy()), selection_(initialPane) {}

// Defined here, where DashboardModel is complete, because the header only declares it and
// previewData_ is a unique_ptr to it.
PreferencesWindowModel::~PreferencesWindowModel() = default;

Sidebar PreferencesWindowModel::sidebar() const {
    Sidebar sidebar;
    for (const PreferencesPane& pane : PreferencesPane::fixedPages())
        sidebar.fixedRows.push_back({pane, pane.title(), pane.symbolName(), std::nullopt, std::nullopt});
    sidebar.modulesHeader = tr("Modules", "Modules", "Header of the settings sidebar's module rows");
    for (const ModuleSettings& settings : model_.availableModules()) {
        const PreferencesPane pane = PreferencesPane::module(settings.kind);
        std::optional<std::string> word;
        // Enabled modules carry no word. A disabled one reads "Off" when it has its own bar
        // settings, and "Hidden" otherwise.
        if (!settings.isEnabled)
            word = hasOwnBarSettings(settings.kind)
                       ? tr("Off", "Off", "Settings sidebar: a module that is switched off")
                       : tr("Hidden", "Hidden", "Settings sidebar: a module without its menu bar item");
        sidebar.moduleRows.push_back(
            {pane, pane.title(), pane.symbolName(), textTint(settings.kind), std::move(word)});
    }
    return sidebar;
}

void PreferencesWindowModel::startShowing() {
    // A second call returns here, so the two observations are not made again.
    if (showing_) return;
    showing_ = true;
    // Each field is copied now and after each of its changes, on its own; an equal value is stored
    // silently, so the preview's observers hear only real changes.
    const auto copySensors = [this] { previewData_->preferences.setSensors(model_.preferences.sensors()); };
    const auto copyWeather = [this] { previewData_->preferences.setWeather(model_.preferences.weather()); };
    // Copied once before observing, so the preview is current even if neither preference ever
    // changes.
    copySensors();
    copyWeather();
    sensorsSync_ = Observation::rearming([this] { (void)model_.preferences.sensors(); }, copySensors);
    weatherSync_ = Observation::rearming([this] { (void)model_.preferences.weather(); }, copyWeather);
}

}  // namespace varnel
