/*
 * Maps each settings page to a function that makes its widget, then builds the widget for a chosen
 * pane, falling back to the Weather pane or an empty form.
 */
#include "UI/Qt/Settings/SettingsPageBuilders.h"

#include "UI/Qt/Fans/FanControlSection.h"
#include "UI/Qt/Settings/GeneralPane.h"
#include "UI/Qt/Settings/ModulePane.h"
#include "UI/Qt/Settings/ModulesPane.h"
#include "UI/Qt/Settings/PerformancePane.h"
#include "UI/Qt/Settings/SensorsSettingsPane.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Qt/Weather/WeatherSettingsView.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

/// The section that ends the Sensors page: fan control's settings.
const SensorsSettingsPane::FanControlSectionBuilder sensorsFanControlSection =
    [](DashboardModel& model) -> QWidget* { return new FanControlSection(model.fanControl); };

// updateDomain is copied into the General builder. Weather has no entry here, because build makes
// it itself.
SettingsPageBuilders SettingsPageBuilders::standard(std::optional<std::string> updateDomain) {
    SettingsPageBuilders builders;
    builders.pages[SettingsPage::module] = [](const PreferencesPane& pane,
                                              const SettingsPageContext& context) {
        // A module pane without a kind shows the CPU module.
        return new ModulePane(pane.kind.value_or(ModuleKind::cpu), context);
    };
    builders.pages[SettingsPage::modules] = [](const PreferencesPane&, const SettingsPageContext& context) {
        return new ModulesPane(context);
    };
    builders.pages[SettingsPage::performance] = [](const PreferencesPane&,
                                                   const SettingsPageContext& context) {
        return new PerformancePane(context);
    };
    builders.pages[SettingsPage::sensors] = [](const PreferencesPane&, const SettingsPageContext& context) {
        return new SensorsSettingsPane(context, sensorsFanControlSection);
    };
    builders.pages[SettingsPage::general] = [updateDomain](const PreferencesPane&,
                                                           const SettingsPageContext& context) {
        return new GeneralPane(context, updateDomain);
    };
    return builders;
}

QWidget* SettingsPageBuilders::build(const PreferencesPane& pane, const SettingsPageContext& context) const {
    const SettingsPage page = detailPage(pane);
    // A registered builder is used unless it is empty or returns nullptr; in either case the page
    // falls through to the cases below.
    if (const auto found = pages.find(page); found != pages.end() && found->second) {
        if (QWidget* built = found->second(pane, context)) return built;
    }
    if (page == SettingsPage::weather) {
        WeatherSettingsPane::FormBuilder form = weatherForm;
        if (!form) {
            // Without a given weatherForm, the default view captures the context's renderer by
            // reference, so the renderer must outlive every form built this way.
            form = [&renderer = context.renderer](const WeatherSettingsPaneInputs& inputs) -> QWidget* {
                return new WeatherSettingsView(inputs, renderer);
            };
        }
        return new WeatherSettingsPane(
            weatherSettingsPaneInputs(context.window.model(), context.offersOpenMeteo), form);
    }
    // Any other page, or one whose builder gave nothing, becomes an empty form with the pane's
    // title.
    return new SettingsForm(pane.title());
}

}  // namespace varnel
