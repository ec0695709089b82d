/*
 * Pins the rules that turn a SensorsViewModel into the sensors dropdown: ring fractions and
 * colours, the gauge header's figures and font sizes, the temperature, fan, frequency and others
 * sections, card order under notices, and row help, hints and menu hit-testing. Each test fills a
 * model through its setters, calls one rule function or SensorsGaugeHeader member, and compares
 * the resulting rows or items field by field. ScalingMeasurer gives widths proportional to byte
 * count and font size and counts its calls, so a test can prove that fitted figure sizes are
 * cached in a Figures object across redraws. The fixture pins the locale to en_US because the
 * expected texts use its number format.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Foundation/LocaleSource.h"
#include "UI/Sensors/SensorCardID.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorsGaugeHeader.h"
#include "UI/Sensors/SensorsSections.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"

namespace varnel {
namespace sensors_dropdown_rules_tests {

// Quiet NaN, passed to ringFraction to show that a non-number becomes an empty ring.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class SensorsDropdownRules : public ::testing::Test {
protected:
    void SetUp() override { LocaleSource::current().setLocale("en_US"); }
    // Setting en_US again afterwards keeps a test that changes the locale from leaking it into the
    // next one, whatever order gtest runs them in.
    void TearDown() override { LocaleSource::current().setLocale("en_US"); }
};

// Measures every byte as `perPoint` × the font size wide and counts the measurements.
class ScalingMeasurer final : public TextMeasurer {
public:
    explicit ScalingMeasurer(double perPoint) : perPoint_(perPoint) {}
    // Fails the test if any text is measured in a font other than the rounded figure font at that
    // size. Width counts bytes, not characters, so a U+202F narrow space adds three units. For
    // example, "888" at 23.5 pt with perPoint 0.7 is 3 × 0.7 × 23.5 = 49.35.
    double advance(std::string_view text, const FontSpec& font) const override {
        EXPECT_EQ(font, roundedFigureFont(font.size));
        ++measurements;
        return perPoint_ * font.size * static_cast<double>(text.size());
    }
    // These are fixed proportions of the size and are not counted, so only advance() shows up in
    // measurements.
    double ascender(const FontSpec& font) const override { return font.size * 0.8; }
    double descender(const FontSpec& font) const override { return -font.size * 0.2; }
    // Mutable because advance() is const; tests read it to learn how many sizes were tried.
    mutable int measurements = 0;

private:
    double perPoint_;
};

// Builds a one-sensor temperature row. The header and section rules show its maximum as the
// temperature, so temperature(cpu, 55) reads "55 °C"; all other fields keep their defaults.
SensorTemperatureRow temperature(SensorTemperatureKind kind, std::optional<double> maximum) {
    SensorTemperatureRow row;
    row.kind = kind;
    row.maximum = maximum;
    row.sensorCount = 1;
    return row;
}

// Builds a fan row with a 500…900 rpm range by default, so 600 rpm lies a quarter of the way in:
// (600 − 500) / (900 − 500) = 0.25. The three trailing fields are left absent.
SensorFanRow fan(std::int64_t index, std::optional<double> rpm, std::optional<double> minimum = 500,
                 std::optional<double> maximum = 900) {
    return SensorFanRow::make(index, rpm, minimum, maximum, std::nullopt, std::nullopt, std::nullopt);
}

// ringFraction clamps to 0…1 and maps NaN and +infinity to 0 rather than 1. It rounds to the
// nearest 0.005, with halves going up: 0.0025 × 200 = 0.5 → 1 → 0.005, 0.0024 → 0, and 0.333 × 200
// = 66.6 → 67 → 0.335.
TEST_F(SensorsDropdownRules, RingFractionClampsAndRoundsToTwoHundredths) {
    const std::vector<std::pair<double, double>> cases{
        {nan, 0},         {-0.2, 0},
        {0, 0},           {55.0 / 110, 0.5},
        {120.0 / 110, 1}, {0.0025, 0.005},
        {0.0024, 0},      {0.25, 0.25},
        {0.333, 0.335},   {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_DOUBLE_EQ(ringFraction(value), expected) << value;
}

// In every case the ring value equals ringFraction(celsius / 110) for both kinds, for example 85 /
// 110 = 0.7727 → 0.775 and 39 / 110 = 0.3545 → 0.355; the kind only sets the thresholds. The CPU
// turns to warning at 85 (84.9 is still ok) and is critical by 100. The battery warns at 40 and is
// critical by 45. A missing reading gives an empty, track-coloured ring.
TEST_F(SensorsDropdownRules, TemperatureRingColoursFollowTheKindsThresholds) {
    struct Case {
        SensorTemperatureKind kind;
        std::optional<double> celsius;
        RingStyle ring;
    };
    using K = SensorTemperatureKind;
    const std::vector<Case> cases{
        {K::cpu, std::nullopt, {0, VNColor::track}}, {K::cpu, 55, {0.5, VNColor::ok}},
        {K::cpu, 84.9, {0.77, VNColor::ok}},         {K::cpu, 85, {0.775, VNColor::warning}},
        {K::cpu, 100, {0.91, VNColor::critical}},    {K::battery, 39, {0.355, VNColor::ok}},
        {K::battery, 40, {0.365, VNColor::warning}}, {K::battery, 45, {0.41, VNColor::critical}},
    };
    for (const Case& c : cases) {
        const RingStyle ring = temperatureRing(c.kind, c.celsius);
        // A missing reading prints as -1 in the failure message.
        EXPECT_DOUBLE_EQ(ring.value, c.ring.value) << toString(c.kind) << " " << c.celsius.value_or(-1);
        EXPECT_EQ(ring.color, c.ring.color) << toString(c.kind) << " " << c.celsius.value_or(-1);
    }
}

// figureSize starts at 23.5 pt and steps down by 0.5 pt until the text fits, with 51.8 as an
// inclusive width limit (2.8 × 18.5 = 51.8 is kept). It measures once per size tried. 14 pt is the
// floor and is returned without being measured.
TEST_F(SensorsDropdownRules, FigureSizeShrinksByHalfPointsDownToFourteen) {
    // "888" at 23.5 pt: 3 × 0.7 × 23.5 = 49.35 ≤ 51.8, kept.
    ScalingMeasurer fits(0.7);
    EXPECT_EQ(SensorsGaugeHeader::figureSize("888", fits), 23.5);
    EXPECT_EQ(fits.measurements, 1);
    // "8888" at 0.7: 2.8 s ≤ 51.8 → s ≤ 18.5.
    ScalingMeasurer shrinks(0.7);
    EXPECT_EQ(SensorsGaugeHeader::figureSize("8888", shrinks), 18.5);
    // Never fits: 23.5 … 14.5 measured (19 sizes), ending at 14.
    ScalingMeasurer never(10);
    EXPECT_EQ(SensorsGaugeHeader::figureSize("8888", never), 14);
    EXPECT_EQ(never.measurements, 19);
}

// The header has three rings but only two fittings. items[0] fits at 23.5 pt after one
// measurement, and items[2] shrinks to 18.5 pt after 11 (23.5, 23.0 … 18.5). Over three redraws
// the count stays at 12 because Figures keeps each fitted size, so a Figures object must be shared
// between redraws to avoid measuring again.
TEST_F(SensorsDropdownRules, HeaderFiguresAreFittedOncePerTemplate) {
    SensorsViewModel model;
    model.setFans({fan(0, 700)});
    ScalingMeasurer measurer(0.7);
    SensorsGaugeHeader::Figures figures;
    for (int redraw = 0; redraw < 3; ++redraw) {
        const auto items = SensorsGaugeHeader::items(model, figures, measurer);
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].figure, RingFigure(23.5));
        EXPECT_EQ(items[2].figure, RingFigure(18.5));
    }
    EXPECT_EQ(figures.fittings(), 2u);
    EXPECT_EQ(measurer.measurements, 1 + 11);
}

// The CPU and GPU rings appear even with no data; a third ring, for fans, appears only once fans
// are set.
TEST_F(SensorsDropdownRules, HeaderItemsShowTemperaturesAndTheFastestFan) {
    SensorsViewModel model;
    ScalingMeasurer measurer(0.7);
    SensorsGaugeHeader::Figures figures;
    model.setUnit(TemperatureUnit::celsius);

    // No data: CPU and GPU with an em dash on an empty ring, no fans ring.
    auto items = SensorsGaugeHeader::items(model, figures, measurer);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "temperature.cpu");
    EXPECT_EQ(items[0].title, "CPU");
    EXPECT_EQ(items[0].value, "\u2014");
    EXPECT_EQ(items[0].fraction, 0);
    EXPECT_EQ(items[1].id, "temperature.gpu");
    EXPECT_EQ(items[1].color, VNColor::gpu);

    // The first row of a kind counts; the header's colour never follows the thresholds.
    model.setTemperatures({temperature(SensorTemperatureKind::cpu, 55),
                           temperature(SensorTemperatureKind::cpu, 99),
                           temperature(SensorTemperatureKind::gpu, std::nullopt)});
    items = SensorsGaugeHeader::items(model, figures, measurer);
    EXPECT_EQ(items[0].value, "55\u202F°C");
    // 0.5 is 55 on the same 110-degree scale that the ring rules use.
    EXPECT_EQ(items[0].fraction, 0.5);
    EXPECT_EQ(items[0].color, VNColor::cpu);
    EXPECT_EQ(items[1].value, "\u2014");
    EXPECT_EQ(items[1].fraction, 0);
    model.setTemperatures({temperature(SensorTemperatureKind::cpu, 120)});
    items = SensorsGaugeHeader::items(model, figures, measurer);
    // 120 °C overshoots the scale and clamps to a full ring.
    EXPECT_EQ(items[0].fraction, 1);
    EXPECT_EQ(items[0].color, VNColor::cpu);
    model.setUnit(TemperatureUnit::fahrenheit);
    // The unit is applied when the items are built: 120 × 1.8 + 32 = 248 °F.
    EXPECT_EQ(SensorsGaugeHeader::items(model, figures, measurer)[0].value, "248\u202F°F");

    struct Case {
        const char* name;
        std::vector<SensorFanRow> fans;
        std::string value;
        bool isState;
    };
    // The fans ring shows the fastest readable fan, rounded (2400.4 → 2400). Two low readings (0
    // and 30) give the off state, yet a lone 30 rpm beside an unread fan shows its speed, and no
    // readings at all give a dash. In each case the ring's id is fan.1, the first fan's.
    const std::vector<Case> cases{
        {"every fan stopped", {fan(1, 0), fan(2, 30)}, SensorTexts::off(), true},
        {"one stopped, one unread", {fan(1, 30), fan(2, std::nullopt)}, "30\u202Frpm", false},
        {"the fastest", {fan(1, 1200), fan(2, 2400.4)}, "2400\u202Frpm", false},
        {"none read", {fan(1, std::nullopt)}, "\u2014", false},
    };
    for (const Case& c : cases) {
        model.setFans(c.fans);
        items = SensorsGaugeHeader::items(model, figures, measurer);
        ASSERT_EQ(items.size(), 3u) << c.name;
        EXPECT_EQ(items[2].id, "fan.1") << c.name;
        EXPECT_EQ(items[2].title, SensorTexts::fans()) << c.name;
        EXPECT_EQ(items[2].value, c.value) << c.name;
        EXPECT_EQ(items[2].isState, c.isState) << c.name;
        EXPECT_EQ(items[2].color, fanGaugeColor) << c.name;
    }

    // Hidden rows do not remove a header ring.
    model.setHiddenRowIDs({"temperature.cpu", "fan.1", "fan.2"});
    EXPECT_EQ(SensorsGaugeHeader::items(model, figures, measurer).size(), 3u);
}

// Only the first U+202F splits the text. The rest, further narrow spaces included, becomes the
// unit, and text without one has no unit.
TEST_F(SensorsDropdownRules, SplitFigureCutsAtTheFirstNarrowSpace) {
    EXPECT_EQ(splitFigure("55\u202F°C"), (SplitFigure{"55", "°C"}));
    EXPECT_EQ(splitFigure("OFF"), (SplitFigure{"OFF", std::nullopt}));
    EXPECT_EQ(splitFigure("1\u202F2\u202F3"), (SplitFigure{"1", "2\u202F3"}));
}

// Before the model has data, the section holds one CPU placeholder row with a dash and no ring.
// With data there is one row per temperature, coloured by the kind thresholds (85 °C is warning at
// 0.775), unlike the header. When every row is hidden, the function returns no section at all
// rather than an empty list.
TEST_F(SensorsDropdownRules, TemperatureSectionPlaceholderAndHiddenRows) {
    SensorsViewModel model;
    model.setUnit(TemperatureUnit::celsius);
    auto rows = temperatureSectionRows(model);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().id, "temperature.cpu");
    EXPECT_EQ(rows->front().title, "CPU");
    EXPECT_EQ(rows->front().value, "\u2014");
    EXPECT_FALSE(rows->front().ring);

    model.setHasData(true);
    model.setTemperatures(
        {temperature(SensorTemperatureKind::cpu, 85), temperature(SensorTemperatureKind::battery, 30)});
    rows = temperatureSectionRows(model);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].value, "85\u202F°C");
    EXPECT_EQ((*rows)[0].ring, (RingStyle{0.775, VNColor::warning}));
    EXPECT_EQ((*rows)[1].id, "temperature.battery");

    model.setHiddenRowIDs({"temperature.cpu", "temperature.battery"});
    EXPECT_FALSE(temperatureSectionRows(model));
}

// The hidden fan.3 is left out. 600 rpm in 500…900 gives a 0.25 ring, 20 rpm reads as stopped with
// an empty ring, and an unread fan shows a dash. The bool argument alone sets hasMenu. Unlike
// temperatures, hiding every fan yields an empty vector, not a missing section.
TEST_F(SensorsDropdownRules, FanRowsShowSpeedStateAndPlaceInRange) {
    SensorsViewModel model;
    model.setFans({fan(0, 600), fan(1, 20), fan(2, std::nullopt), fan(3, 800)});
    model.setHiddenRowIDs({"fan.3"});
    const auto rows = fanSectionRows(model, false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, "fan.0");
    EXPECT_EQ(rows[0].value, "600\u202Frpm");
    EXPECT_EQ(rows[0].ring, (RingStyle{0.25, fanGaugeColor}));
    EXPECT_FALSE(rows[0].hasMenu);
    EXPECT_EQ(rows[1].value, SensorTexts::stopped());
    EXPECT_EQ(rows[1].ring->value, 0);
    EXPECT_EQ(rows[2].value, "\u2014");
    EXPECT_TRUE(fanSectionRows(model, true)[0].hasMenu);

    model.setHiddenRowIDs({"fan.0", "fan.1", "fan.2", "fan.3"});
    EXPECT_TRUE(fanSectionRows(model, false).empty());
}

// With the CPU figures switch off, only a GPU row can appear and the card offers Show. With the
// switch on, cluster rows come first, titled through clusterCores, then the GPU row, and the card
// offers Hide. 800e6 Hz shows as 800 MHz, and a missing cluster frequency shows as a dash.
TEST_F(SensorsDropdownRules, FrequencyCardFollowsTheCPUFiguresSwitch) {
    SensorsViewModel model;
    SensorFrequencySection section = frequencySection(model);
    EXPECT_TRUE(section.rows.empty());
    EXPECT_TRUE(section.showsShowButton);
    EXPECT_FALSE(section.showsHideButton);

    model.setCPUFrequencies({{"P", "Performance", 3.2e9, 0.5}, {"E", "Efficiency", std::nullopt, 0}});
    model.setGPUFrequency(SensorFrequencyRow{"gpu", "GPU", 800e6, 0.2});
    model.setShowsCPUPerformance(true);
    section = frequencySection(model);
    ASSERT_EQ(section.rows.size(), 3u);
    EXPECT_EQ(section.rows[0].id, "frequency.P");
    EXPECT_EQ(section.rows[0].title, SensorTexts::clusterCores("Performance"));
    EXPECT_EQ(section.rows[1].value, "\u2014");
    EXPECT_EQ(section.rows[2].id, "frequency.gpu");
    EXPECT_EQ(section.rows[2].title, "GPU");
    EXPECT_EQ(section.rows[2].value, "800\u202FMHz");
    EXPECT_TRUE(section.showsHideButton);
    EXPECT_FALSE(section.showsShowButton);

    model.setShowsCPUPerformance(false);
    section = frequencySection(model);
    ASSERT_EQ(section.rows.size(), 1u);
    EXPECT_EQ(section.rows[0].id, "frequency.gpu");
    model.setGPUFrequency(std::nullopt);
    section = frequencySection(model);
    EXPECT_TRUE(section.rows.empty());
    EXPECT_TRUE(section.showsShowButton);

    // Without energy counters nothing can bring the CPU's figures: no "Show", and no "Hide" either
    // when the stored switch says they are on. Counters that need an administrator keep "Show".
    using State = EnergyCountersViewModel::State;
    EnergyCountersViewModel counters;
    model.setEnergyCounters(&counters);
    counters.setState(State::unavailable(State::Unavailable::unsupportedSystem));
    EXPECT_FALSE(frequencySection(model).showsShowButton);
    counters.setState(State::requiresApproval());
    EXPECT_TRUE(frequencySection(model).showsShowButton);
    counters.setState(State::unavailable(State::Unavailable::unsupportedSystem));
    model.setShowsCPUPerformance(true);
    EXPECT_FALSE(frequencySection(model).showsHideButton);
    EXPECT_FALSE(frequencySection(model).showsShowButton);
    // Clears the model's pointer before the local counters object goes out of scope.
    model.setEnergyCounters(nullptr);
}

// When collapsed, the card shows the Show button. Once expanded it shows searching even before any
// search state is set, then follows the state. An empty found list says there are no more sensors,
// and a non-empty one lists the sensors with a Hide button. Unnamed sensors are labelled through
// unidentifiedSensor(key), 31.4 °C rounds to 31, and a missing value is a dash.
TEST_F(SensorsDropdownRules, OthersCardByExpansionAndSearch) {
    using Content = SensorOthersSection::Content;
    SensorsViewModel model;
    model.setUnit(TemperatureUnit::celsius);
    EXPECT_EQ(othersSection(model).content, Content::showButton);
    EXPECT_FALSE(othersSection(model).showsHideButton);
    model.setIsOthersExpanded(true);
    EXPECT_EQ(othersSection(model).content, Content::searching);  // still collapsed in the model
    model.setOthers(SensorOthersState::searching(0.7));
    EXPECT_EQ(othersSection(model).content, Content::searching);
    model.setOthers(SensorOthersState::found({}));
    EXPECT_EQ(othersSection(model).content, Content::noMoreSensors);
    model.setOthers(SensorOthersState::found({{"TaLP", 31.4}, {"Tx9z", std::nullopt}}));
    const SensorOthersSection section = othersSection(model);
    EXPECT_EQ(section.content, Content::list);
    EXPECT_TRUE(section.showsHideButton);
    ASSERT_EQ(section.lines.size(), 2u);
    EXPECT_EQ(section.lines[0].label, SensorTexts::unidentifiedSensor("TaLP"));
    EXPECT_EQ(section.lines[0].value, "31\u202F°C");
    EXPECT_EQ(section.lines[1].value, "\u2014");

    // A sensor the hardware names is shown by that name; its key stays its identity.
    model.setOthers(SensorOthersState::found({{"Tx00", 45.0, "acpitz temp1"}}));
    const SensorOthersSection named = othersSection(model);
    ASSERT_EQ(named.lines.size(), 1u);
    EXPECT_EQ(named.lines[0].label, "acpitz temp1");
    EXPECT_EQ(named.lines[0].key, "Tx00");
}

// Flattens the children into one comparable list: a card by its id, a notice as "notice:" plus its
// text.
std::vector<std::string> idsOf(const std::vector<SensorsDropdownChild>& children) {
    std::vector<std::string> ids;
    for (const auto& child : children)
        ids.emplace_back(child.cardID ? *child.cardID : "notice:" + child.notice);
    return ids;
}

// With no fans, the default order has five cards. Notices always lead, in the order given. The
// saved order wins wherever it names a card. A repeated id counts at its first place, and ids of
// cards not present, such as fanControl, are skipped.
TEST_F(SensorsDropdownRules, CardsFollowTheSavedOrderUnderTheNotices) {
    SensorsViewModel model;
    EXPECT_EQ(idsOf(sensorsDropdownChildren(model)),
              (std::vector<std::string>{"sensors.gauges", "sensors.temperatures", "sensors.power",
                                        "sensors.frequency", "sensors.others"}));

    model.setNotices({"first", "second"});
    const std::vector<std::string> saved{"sensors.others",       "sensors.fanControl", "sensors.frequency",
                                         "sensors.temperatures", "sensors.power",      "sensors.gauges",
                                         "sensors.others"};
    EXPECT_EQ(
        idsOf(arrangeSensorsCards(sensorsDropdownChildren(model), saved)),
        (std::vector<std::string>{"notice:first", "notice:second", "sensors.others", "sensors.frequency",
                                  "sensors.temperatures", "sensors.power", "sensors.gauges"}));

    // Fans arrive: a saved order without them places them after the header, their default neighbour.
    model.setFans({fan(0, 1000)});
    EXPECT_EQ(idsOf(arrangeSensorsCards(sensorsDropdownChildren(model), saved)),
              (std::vector<std::string>{"notice:first", "notice:second", "sensors.others",
                                        "sensors.frequency", "sensors.temperatures", "sensors.power",
                                        "sensors.gauges", "sensors.fans"}));
    // Saved with fans first: in their saved place; unnamed cards after their default neighbour.
    EXPECT_EQ(idsOf(arrangeSensorsCards(sensorsDropdownChildren(model), {"sensors.fans"})),
              (std::vector<std::string>{"notice:first", "notice:second", "sensors.gauges", "sensors.fans",
                                        "sensors.temperatures", "sensors.power", "sensors.frequency",
                                        "sensors.others"}));
    // fanControl is not among SensorCardID::cards, which matches its absence from every arranged
    // list above.
    EXPECT_EQ(std::find(SensorCardID::cards.begin(), SensorCardID::cards.end(), SensorCardID::fanControl),
              SensorCardID::cards.end());
}

// helpText gives notUpdating precedence over estimated, and estimated over the row's own help,
// which shows only when neither flag holds; estimated applies even without help. hintText appends
// the pin or close history hint after any help, joined by one space.
TEST_F(SensorsDropdownRules, RowHelpHintAndMenuSlop) {
    const std::optional<std::string> help = std::string("Backlight");
    struct Case {
        bool notUpdating;
        bool estimated;
        std::optional<std::string> help;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {false, false, std::nullopt, std::nullopt},
        {false, false, help, help},
        {true, false, help, SensorTexts::notUpdatingHelp()},
        {true, true, help, SensorTexts::notUpdatingHelp()},
        {false, true, help, SensorTexts::estimatedHelp()},
        {false, true, std::nullopt, SensorTexts::estimatedHelp()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SensorRowRules::helpText(c.notUpdating, c.estimated, c.help), c.expected)
            << c.notUpdating << c.estimated << c.help.has_value();

    EXPECT_EQ(SensorRowRules::hintText(std::nullopt, false), SensorTexts::pinsHistory());
    EXPECT_EQ(SensorRowRules::hintText(std::nullopt, true), SensorTexts::closesHistory());
    EXPECT_EQ(SensorRowRules::hintText(SensorTexts::estimatedHelp(), false),
              SensorTexts::estimatedHelp() + " " + SensorTexts::pinsHistory());

    // Read as origin and size, the menu spans x 100…140 and y 4…20. isOnMenu accepts up to 2
    // points outside it, edges included: (98, 2) and (142, 22) hit, while x 97.5 or y 22.5 miss.
    // Without a menu rectangle nothing hits.
    const Rect menu{100, 4, 40, 16};
    EXPECT_FALSE(SensorRowRules::isOnMenu(std::nullopt, {110, 10}));
    EXPECT_TRUE(SensorRowRules::isOnMenu(menu, {110, 10}));
    EXPECT_TRUE(SensorRowRules::isOnMenu(menu, {98, 2}));
    EXPECT_TRUE(SensorRowRules::isOnMenu(menu, {142, 22}));
    EXPECT_FALSE(SensorRowRules::isOnMenu(menu, {97.5, 10}));
    EXPECT_FALSE(SensorRowRules::isOnMenu(menu, {110, 22.5}));
}

}  // namespace sensors_dropdown_rules_tests
}  // namespace varnel
