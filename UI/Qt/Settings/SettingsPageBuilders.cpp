#include "UI/Qt/Settings/SettingsPageBuilders.h"

#include "UI/Qt/Settings/ModulePane.h"
#include "UI/Qt/Settings/PerformancePane.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/SettingsPageContext.h"

namespace varnel {

SettingsPageBuilders SettingsPageBuilders::standard() {
    SettingsPageBuilders builders;
    builders.pages[SettingsPage::module] = [](const PreferencesPane& pane,
                                              const SettingsPageContext& context) {
        return new ModulePane(pane.kind.value_or(ModuleKind::cpu), context);
    };
    builders.pages[SettingsPage::performance] = [](const PreferencesPane&,
                                                   const SettingsPageContext& context) {
        return new PerformancePane(context);
    };
    return builders;
}

QWidget* SettingsPageBuilders::build(const PreferencesPane& pane, const SettingsPageContext& context) const {
    const SettingsPage page = detailPage(pane);
    if (const auto found = pages.find(page); found != pages.end() && found->second) {
        if (QWidget* built = found->second(pane, context)) return built;
    }
    if (page == SettingsPage::weather)
        return new WeatherSettingsPane(
            weatherSettingsPaneInputs(context.window.model(), context.offersOpenMeteo), weatherForm);
    return new SettingsForm(pane.title());
}

}  // namespace varnel
