// The sensors dropdown drawn from fixture models, compared with the golden pictures under
// Fixtures/dropdown (VARNEL_UPDATE_GOLDENS=1 writes them anew); a reviewer can open them.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include "Support/SensorsSamples.h"
#include "UI/Qt/Sensors/SensorsPopoverContent.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Sensors/SensorsViewModel.h"

namespace varnel {
namespace sensors_popover_golden_tests {

// Builds the dropdown from `model`, shows it in `appearance` and compares its grab with the golden
// picture `name`; the content is built anew on each call, so a model changed between calls is
// drawn from scratch. The refresh applies the model at once, and the event-loop turn lets the
// shown widgets lay out before the grab.
void expectDropdown(SensorsViewModel& model, AppearanceVariant appearance, const std::string& name) {
    SensorsPopoverContent content(model);
    content.setAppearance(appearance);
    content.show();
    content.refresh();
    QApplication::processEvents();
    golden::expectGolden(content.grab().toImage(), "dropdown", name);
}

TEST(SensorsPopoverGolden, NoData) {
    SensorsViewModel model;
    // Without readings, only the unit is set, so the picture shows what the dropdown draws before
    // any sample.
    model.setUnit(TemperatureUnit::celsius);
    expectDropdown(model, AppearanceVariant::light, "no-data-light");
}

TEST(SensorsPopoverGolden, FullMaxMachineLightAndDark) {
    SensorsViewModel model;
    samples::fillMaxMachine(model);
    // Clicking pins the GPU power row, so both pictures show its selection mark.
    model.rowClick("power.gpu");  // pinned: the selection mark
    expectDropdown(model, AppearanceVariant::light, "max-light");
    expectDropdown(model, AppearanceVariant::dark, "max-dark");
}

TEST(SensorsPopoverGolden, LinuxLaptopWithNotices) {
    SensorsViewModel model;
    samples::fillLinuxLaptop(model);
    expectDropdown(model, AppearanceVariant::light, "laptop-light");
    // The notices arrive after the first picture, so the second shows them above the cards.
    model.setNotices({"Energy counters aren’t readable without the helper.",
                      "The fan controller isn’t responding. Varnel will try again when the computer wakes."});
    expectDropdown(model, AppearanceVariant::dark, "laptop-notices-dark");
}

TEST(SensorsPopoverGolden, UnidentifiedSensorsSearchingAndFound) {
    SensorsViewModel model;
    samples::fillLinuxLaptop(model);
    model.setIsOthersExpanded(true);
    // The unidentified sensors' list is opened, and the search is at 0.4, so the picture shows the
    // search in progress.
    model.setOthers(SensorOthersState::searching(0.4));
    expectDropdown(model, AppearanceVariant::light, "others-searching-light");
    std::vector<SensorOtherRow> rows;
    // Fourteen rows named Tx00 through Tx13, with values rising by 1.7 from 30.0 (row 13 reads
    // 52.1), more than the list shows at once.
    for (int i = 0; i < 14; ++i)
        rows.push_back({"Tx" + std::string(i < 10 ? "0" : "") + std::to_string(i), 30.0 + i * 1.7});
    model.setOthers(SensorOthersState::found(rows));
    expectDropdown(model, AppearanceVariant::dark, "others-found-dark");
}

}  // namespace sensors_popover_golden_tests
}  // namespace varnel
