// The weather dropdown drawn from the fixed sample forecast, compared with the golden pictures
// under Fixtures/dropdown (VARNEL_UPDATE_GOLDENS=1 writes them anew); a reviewer can open them.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <string>
#include "Support/WeatherSamples.h"
#include "Support/WeatherWidgets.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Qt/Weather/WeatherPopover.h"

namespace varnel {
namespace weather_popover_golden_tests {

using namespace std::chrono_literals;

// A fresh popover is built for each appearance; the appearance is set before the layout at the
// default 340-point width, and the grab is compared with the picture under the dropdown folder.
void expectDropdown(const WeatherPopoverInputs& inputs, AppearanceVariant appearance,
                    const std::string& name) {
    WeatherPopover popover(inputs);
    setAppearance(&popover, appearance);
    testing::showLaidOut(popover);
    golden::expectGolden(popover.grab().toImage(), "dropdown", name);
}

TEST(WeatherPopoverGolden, SampleForecastWithTwoPlacesLightAndDark) {
    WeatherPopoverInputs inputs = samples::weatherInputs();
    // A day two days on is highlighted, and a showDay action is set so the day rows are tappable.
    inputs.highlightedDay = inputs.now + 48h;
    inputs.actions.showDay = [](const std::string&, Date, const std::string&) {};
    expectDropdown(inputs, AppearanceVariant::light, "sample-light");
    expectDropdown(inputs, AppearanceVariant::dark, "sample-dark");
}

TEST(WeatherPopoverGolden, StaticRendering) {
    WeatherPopoverInputs inputs = samples::weatherInputs();
    // The still picture is asked for through the environment, not through the actions.
    inputs.environment.weatherStaticRendering = true;
    expectDropdown(inputs, AppearanceVariant::light, "static-light");
}

TEST(WeatherPopoverGolden, ThePlaceholderStates) {
    const WeatherPopoverInputs inputs = samples::weatherInputs();
    // With no state at all, the dropdown is waiting for its first answer.
    expectDropdown(samples::withoutForecast(inputs, std::nullopt), AppearanceVariant::light,
                   "placeholder-waiting-light");
    expectDropdown(
        samples::withoutForecast(inputs, WeatherState{std::nullopt, false, WeatherError::offline()}),
        AppearanceVariant::dark, "placeholder-error-dark");
    WeatherState old = *inputs.state;
    // The sample report, fetched 25 hours before now.
    old.report->fetchedAt = inputs.now - 25h;
    expectDropdown(samples::withoutForecast(inputs, old), AppearanceVariant::light, "placeholder-old-light");
}

}  // namespace weather_popover_golden_tests
}  // namespace varnel
