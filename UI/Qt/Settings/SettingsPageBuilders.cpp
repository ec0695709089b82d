#include "UI/Qt/Settings/SettingsPageBuilders.h"

#include "UI/Qt/Fans/FanControlSection.h"
#include "UI/Qt/Settings/ModulePane.h"
#include "UI/Qt/Settings/ModulesPane.h"
#include "UI/Qt/Settings/PerformancePane.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Qt/Weather/WeatherSettingsView.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

SettingsPageBuilders SettingsPageBuilders::standard() {
    SettingsPageBuilders builders;
    builders.pages[SettingsPage::module] = [](const PreferencesPane& pane,
                                              const SettingsPageContext& context) {
        return new ModulePane(pane.kind.value_or(ModuleKind::cpu), context);
    };
    builders.pages[SettingsPage::modules] = [](const PreferencesPane&, const SettingsPageContext& context) {
        return new ModulesPane(context);
    };
    builders.pages[SettingsPage::performance] = [](const PreferencesPane&,
                                                   const SettingsPageContext& context) {
        return new PerformancePane(context);
    };
    // The sensors page ends with fan control; until it has sections of its own it shows that alone.
    builders.pages[SettingsPage::sensors] = [](const PreferencesPane& pane,
                                               const SettingsPageContext& context) {
        auto* form = new SettingsForm(pane.title());
        form->add(new FanControlSection(context.window.model().fanControl));
        return form;
    };
    return builders;
}

QWidget* SettingsPageBuilders::build(const PreferencesPane& pane, const SettingsPageContext& context) const {
    const SettingsPage page = detailPage(pane);
    if (const auto found = pages.find(page); found != pages.end() && found->second) {
        if (QWidget* built = found->second(pane, context)) return built;
    }
    if (page == SettingsPage::weather) {
        WeatherSettingsPane::FormBuilder form = weatherForm;
        if (!form) {
            form = [&renderer = context.renderer](const WeatherSettingsPaneInputs& inputs) -> QWidget* {
                return new WeatherSettingsView(inputs, renderer);
            };
        }
        return new WeatherSettingsPane(
            weatherSettingsPaneInputs(context.window.model(), context.offersOpenMeteo), form);
    }
    return new SettingsForm(pane.title());
}

}  // namespace varnel
