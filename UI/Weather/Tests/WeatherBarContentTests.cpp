/*
 * Checks WeatherBarContent::make, which turns an optional report, a place, a bar format, units and
 * an instant into the bar's parts and its accessibility label. It also checks WeatherModuleModel,
 * which keeps that content for the primary place and the current store. Small builders produce the
 * expected parts, so each case compares a whole part vector with EXPECT_EQ. Every test runs
 * against one fixed instant and the preview sample for Madrid, so staleness is written as offsets
 * from that instant. Later tests cover equality and hashing, formatter reuse, drawing the preview
 * image, and when the model rebuilds its kept content.
 */
#include "UI/Weather/WeatherBarContent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/MenuBar/Tests/Support/RecordingRenderer.h"
#include "UI/Values/DateFormatters.h"
#include "UI/ViewModels/WeatherModuleModel.h"
#include "UI/Weather/WeatherPreviewData.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {
namespace weather_bar_content_tests {

using namespace std::chrono_literals;

// 2026-06-10 13:20 UTC: 15:20 in Madrid (summer time), so the sample's first step is its warmest.
const Date now = Date(std::chrono::sys_days{std::chrono::June / 10 / 2026}) + 13h + 20min;
// The em dash that stands in the parts and the label for any value that cannot be shown.
const std::string dash = "\u2014";

// Builds an expected symbol part, always in the primary tone, matching what make produces so that
// part vectors compare whole.
BarPart symbol(std::string name) { return BarPart{BarPart::Symbol{std::move(name), BarTone::primary()}}; }
// The shown value and the template text are kept apart, so a case can expect a dash for the value
// while the template stays "88°".
BarPart text(std::string value, std::string templateText) {
    return BarPart{BarPart::Text{std::move(value), std::move(templateText)}};
}
// Both lines carry empty labels; between cases only the high, the low and the shared template text
// vary.
BarPart stacked(std::string high, std::string low, std::string templateText) {
    return BarPart{BarPart::Stacked{BarLine{"", BarTone::primary(), std::move(high)},
                                    BarLine{"", BarTone::primary(), std::move(low)},
                                    std::move(templateText)}};
}
// One labeled line, such as the place code "MAD" over "18°" in the labeled formats.
BarPart labeled(std::string label, std::string value, std::string templateText) {
    return BarPart{BarPart::Labeled{{BarLabeled{std::move(label), BarTone::primary(), std::move(value)}},
                                    std::move(templateText)}};
}

// A fresh preview report for Madrid built at `now`; each variant below copies it and changes one
// field.
WeatherReport sample() { return WeatherPreviewData::report(WeatherPreviewData::madrid(), now); }
// Only the temperature unit differs from the defaults, so the Fahrenheit cases isolate the
// conversion: 18° becomes 65°, and 19°/9° become 66°/48°.
WeatherUnits fahrenheit() {
    WeatherUnits units;
    units.temperature = WeatherUnits::Temperature::fahrenheit;
    return units;
}

// One table row: an empty report stands for there being no store or report, and parts and label
// are the full expected output for that format and those units.
struct ContentCase {
    const char* name;
    std::optional<WeatherReport> report;
    WeatherBarFormat format;
    WeatherUnits units;
    std::vector<BarPart> parts;
    std::string label;
};

TEST(WeatherBarContentTests, PartsAndLabelFollowTheFormatTheReportAndTheDay) {
    WeatherReport restOfDay = sample();
    // Today's forecasts begin 10 hours before midnight: only the rest of the day is known.
    restOfDay.daily[0].coveredFrom =
        *DateFormatters::startOfDay(restOfDay.daily[0].date, 1, "Europe/Madrid") - 10h;
    // Together these set the age limit: exactly 86400 s old counts as too old and shows dashes,
    // while 86399 s old is still used.
    WeatherReport dayOld = sample();
    dayOld.fetchedAt = now - 86400s;
    WeatherReport almostDayOld = sample();
    almostDayOld.fetchedAt = now - 86399s;
    // Fetched ten minutes after `now`; the table expects it to be shown like a fresh report, not
    // rejected.
    WeatherReport fromTheFuture = sample();
    fromTheFuture.fetchedAt = now + 600s;
    // Four hours old and without hours: no conditions for now, though today is known.
    WeatherReport noConditions = sample();
    noConditions.fetchedAt = now - 4h;
    noConditions.hourly.clear();

    // Symbol names as compared: the sample's partly cloudy symbol, and the thermometer shown when
    // no conditions apply.
    const std::string partly = "cloud.sun.fill";
    const std::string unknown = "thermometer.medium";
    // The "rest of the day" row expects dashed extremes and no high or low in the label, because
    // today's coverage starts after midnight. "without conditions" still shows 19°/9°, because the
    // daily values stay known when the hourly ones are gone.
    const std::vector<ContentCase> cases{
        {"no store or report",
         std::nullopt,
         WeatherBarFormat::iconAndTemperature,
         {},
         {symbol(unknown), text(dash, dash)},
         "Weather in Madrid, " + dash},
        {"sample",
         sample(),
         WeatherBarFormat::iconAndTemperature,
         {},
         {symbol(partly), text("18°", "88°")},
         "Weather in Madrid, 18°, Partly cloudy"},
        {"temperature only",
         sample(),
         WeatherBarFormat::temperature,
         {},
         {text("18°", "88°")},
         "Weather in Madrid, 18°, Partly cloudy"},
        {"icon only",
         sample(),
         WeatherBarFormat::icon,
         {},
         {symbol(partly)},
         "Weather in Madrid, 18°, Partly cloudy"},
        {"high and low",
         sample(),
         WeatherBarFormat::iconTemperatureHighLow,
         {},
         {symbol(partly), text("18°", "88°"), stacked("19°", "9°", "88°")},
         "Weather in Madrid, 18°, Partly cloudy, high 19°, low 9°"},
        {"high and low in Fahrenheit",
         sample(),
         WeatherBarFormat::iconTemperatureHighLow,
         fahrenheit(),
         {symbol(partly), text("65°", "88°"), stacked("66°", "48°", "88°")},
         "Weather in Madrid, 65°, Partly cloudy, high 66°, low 48°"},
        {"rest of the day",
         restOfDay,
         WeatherBarFormat::iconTemperatureHighLow,
         {},
         {symbol(partly), text("18°", "88°"), stacked(dash, dash, dash)},
         "Weather in Madrid, 18°, Partly cloudy"},
        {"a day old",
         dayOld,
         WeatherBarFormat::iconTemperatureHighLow,
         {},
         {symbol(unknown), text(dash, dash), stacked(dash, dash, dash)},
         "Weather in Madrid, " + dash},
        // Past 3 hours the conditions are those of the hour of now: the sample's 19 °C.
        {"a second under a day old",
         almostDayOld,
         WeatherBarFormat::iconAndTemperature,
         {},
         {symbol(partly), text("19°", "88°")},
         "Weather in Madrid, 19°, Partly cloudy"},
        {"from the future",
         fromTheFuture,
         WeatherBarFormat::iconAndTemperature,
         {},
         {symbol(partly), text("18°", "88°")},
         "Weather in Madrid, 18°, Partly cloudy"},
        {"labeled",
         sample(),
         WeatherBarFormat::labeled,
         {},
         {labeled("MAD", "18°", "88°")},
         "Weather in Madrid, 18°, Partly cloudy"},
        {"icon and labeled",
         sample(),
         WeatherBarFormat::iconAndLabeled,
         {},
         {symbol(partly), labeled("MAD", "18°", "88°")},
         "Weather in Madrid, 18°, Partly cloudy"},
        {"icon without conditions",
         noConditions,
         WeatherBarFormat::icon,
         {},
         {symbol(unknown)},
         "Weather in Madrid, " + dash},
        {"high and low without conditions",
         noConditions,
         WeatherBarFormat::iconTemperatureHighLow,
         {},
         {symbol(unknown), text(dash, dash), stacked("19°", "9°", "88°")},
         "Weather in Madrid, " + dash + ", high 19°, low 9°"},
    };
    // SCOPED_TRACE tags any failure with the row's name. make gets a pointer into the row's
    // optional report, or null when it is empty, plus the same Madrid place and `now`.
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WeatherBarContent content = WeatherBarContent::make(
            c.report ? &*c.report : nullptr, WeatherPreviewData::madrid(), c.format, c.units, now);
        EXPECT_EQ(content.parts, c.parts);
        EXPECT_EQ(content.accessibilityLabel, c.label);
    }
}

// With the current conditions dark and clear, the symbol turns to the moon. Erasing the first
// daily entry leaves no entry for today, so the extremes are dashes and the label drops high and
// low while keeping 18°.
TEST(WeatherBarContentTests, ANightWithoutADayInTheReportShowsTheMoonAndNoExtremes) {
    WeatherReport report = sample();
    report.current.isDaylight = false;
    report.current.condition = WeatherCondition::clear;
    report.daily.erase(report.daily.begin());
    const WeatherBarContent content = WeatherBarContent::make(
        &report, WeatherPreviewData::madrid(), WeatherBarFormat::iconTemperatureHighLow, {}, now);
    EXPECT_EQ(content.parts, (std::vector<BarPart>{symbol("moon.stars.fill"), text("18°", "88°"),
                                                   stacked(dash, dash, dash)}));
    EXPECT_EQ(content.accessibilityLabel, "Weather in Madrid, 18°, Clear");
}

TEST(WeatherBarContentTests, TodayIsTakenInThePlacesZoneAndAnUnknownZoneIsGMT) {
    // 00:30 UTC on the 11th: 02:30 in Madrid, whose day 1 (dated at its midnight, 22:00 UTC on the
    // 10th) is then today; in GMT today is the day dated 22:00 UTC on the 11th, day 2.
    const Date late = Date(std::chrono::sys_days{std::chrono::June / 11 / 2026}) + 30min;
    WeatherReport report = WeatherPreviewData::report(WeatherPreviewData::madrid(), now);
    // Fetched an hour before `late`, so the report is fresh at `late` and today's extremes are
    // read from it.
    report.fetchedAt = late - 1h;
    report.current.time = late;
    // A copy, so the zone can be changed between calls without touching the preview place.
    WeatherLocation place = WeatherPreviewData::madrid();
    // Returns the third part, the stacked high and low, which is the only part that depends on
    // which daily entry counts as today.
    const auto stackedOf = [&](const WeatherLocation& where) {
        return WeatherBarContent::make(&report, where, WeatherBarFormat::iconTemperatureHighLow, {}, late)
            .parts[2];
    };
    EXPECT_EQ(stackedOf(place), stacked("16°", "10°", "88°"));
    // An unrecognized zone ID falls back to GMT, which picks the later daily entry: 15°/8° instead
    // of 16°/10°.
    place.timeZoneID = "Nowhere/Invalid";
    EXPECT_EQ(stackedOf(place), stacked("15°", "8°", "88°"));
    // An empty zone ID is treated the same as an invalid one.
    place.timeZoneID = "";
    EXPECT_EQ(stackedOf(place), stacked("15°", "8°", "88°"));
}

TEST(WeatherBarContentTests, EqualContentsHashAlikeAndOneChangeMakesThemDiffer) {
    const WeatherReport report = sample();
    const auto make = [&] {
        return WeatherBarContent::make(&report, WeatherPreviewData::madrid(),
                                       WeatherBarFormat::iconTemperatureHighLow, {}, now);
    };
    const WeatherBarContent a = make();
    const WeatherBarContent b = make();
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<WeatherBarContent>{}(a), std::hash<WeatherBarContent>{}(b));

    // Each copy changes exactly one thing: a part's value, the label, or the number of parts.
    WeatherBarContent otherPart = a;
    otherPart.parts[1] = text("17°", "88°");
    WeatherBarContent otherLabel = a;
    otherLabel.accessibilityLabel += ".";
    WeatherBarContent fewerParts = a;
    fewerParts.parts.pop_back();
    // The set keeps a and b as one element because they are equal and hash alike. Four elements
    // therefore show that the three changed copies are each told apart.
    const std::unordered_set<WeatherBarContent> all{a, b, otherPart, otherLabel, fewerParts};
    EXPECT_NE(a, otherPart);
    EXPECT_NE(a, otherLabel);
    EXPECT_NE(a, fewerParts);
    EXPECT_EQ(all.size(), 4u);
}

TEST(WeatherBarContentTests, AWarmCallBuildsNoFormatterOrCalendar) {
    const WeatherReport report = sample();
    const auto make = [&] {
        return WeatherBarContent::make(&report, WeatherPreviewData::madrid(),
                                       WeatherBarFormat::iconTemperatureHighLow, fahrenheit(), now);
    };
    (void)make();
    // DateFormatters::built counts builds. An unchanged count after two more calls with the same
    // inputs shows those calls reused what the first call built.
    const std::uint64_t built = DateFormatters::built();
    (void)make();
    (void)make();
    EXPECT_EQ(DateFormatters::built(), built);
}

TEST(WeatherBarContentTests, ThePreviewDrawsThePartsFourPointsApartAtAtLeastScaleTwo) {
    const WeatherReport report = sample();
    const WeatherBarContent content = WeatherBarContent::make(&report, WeatherPreviewData::madrid(),
                                                              WeatherBarFormat::iconAndTemperature, {}, now);
    struct ScaleCase {
        double displayScale;
        int scale;
        bool dark;
    };
    // Display scales below 2.5 draw at bitmap scale 2 and from 2.5 on at 3 (1→2, 2.4→2, 2.5→3,
    // 3→3). Dark alternates so the colour check sees both appearances.
    for (const ScaleCase& c :
         {ScaleCase{1, 2, false}, ScaleCase{2.4, 2, true}, ScaleCase{2.5, 3, false}, ScaleCase{3, 3, true}}) {
        SCOPED_TRACE(c.displayScale);
        testing::RecordingRenderer r;
        // Comparing render counts before and after shows that image makes exactly one render.
        const long before = r.renderer.renderCount();
        const BarImage image = content.image(r.renderer, c.dark, c.displayScale);
        EXPECT_EQ(r.renderer.renderCount(), before + 1);
        const double symbolWidth = r.renderer.partWidth(content.parts[0]);
        const double textWidth = r.renderer.partWidth(content.parts[1]);
        // The point width is symbol width plus a 4 pt gap plus text width, rounded up: a 16 pt
        // symbol and 20.3 pt text give ceil(40.3) = 41. The height is fixed at 22 pt.
        EXPECT_EQ(image.size, (Size{std::ceil(symbolWidth + 4 + textWidth), 22}));
        EXPECT_TRUE(image.isTemplate);
        EXPECT_EQ(image.bitmap.scale(), c.scale);
        // Pixel width is the point width times the scale, rounded up; pixel height is 22 × scale,
        // for example 66 at scale 3.
        EXPECT_EQ(image.bitmap.width(), static_cast<int>(std::ceil(image.size.width * c.scale)));
        EXPECT_EQ(image.bitmap.height(), 22 * c.scale);

        // Only the image and text drawing calls are kept; expecting exactly one of each shows that
        // each part is drawn once.
        std::vector<const CanvasCall*> images, texts;
        for (const CanvasCall& call : r.factory.recorder.calls()) {
            if (call.kind == CanvasCall::Kind::drawImage) images.push_back(&call);
            if (call.kind == CanvasCall::Kind::drawTextInBox) texts.push_back(&call);
        }
        ASSERT_EQ(images.size(), 1u);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(images[0]->numbers[0], 0) << "the symbol starts the picture";
        EXPECT_EQ(images[0]->imageScale, c.scale);
        EXPECT_EQ(texts[0]->numbers[0], symbolWidth + 4) << "the temperature follows 4 pt after it";
        EXPECT_EQ(texts[0]->text, "18°");
        // The expected colour is the primary tone resolved for a template image (true) in the
        // case's appearance.
        EXPECT_EQ(texts[0]->color, MenuBarRenderer::color(BarTone::primary(), {true, c.dark}))
            << "drawn for a template in the appearance asked for";
    }
}

TEST(WeatherModuleModelTests, BarContentReadsThePrimaryPlacesStateAndHearsOfANewStore) {
    WeatherModuleModel model;
    // Settings with no locations and no primary ID give the model's no-location content. Its
    // symbol is "cloud.sun", not the unknown thermometer, and its label carries no place name.
    WeatherSettings none = WeatherPreviewData::settings();
    none.locations.clear();
    none.primaryLocationID.reset();
    const WeatherBarContent noPlace = model.barContent(none, now);
    EXPECT_EQ(noPlace.parts, (std::vector<BarPart>{symbol("cloud.sun"), text(dash, dash)}));
    EXPECT_EQ(noPlace.accessibilityLabel, "Weather, no location");

    // Barcelona as primary with no source yet: the label names the place and shows a dash.
    WeatherSettings settings = WeatherPreviewData::settings();
    settings.primaryLocationID = WeatherPreviewData::barcelona().id;
    settings.barFormat = WeatherBarFormat::labeled;
    EXPECT_EQ(model.barContent(settings, now).accessibilityLabel, "Weather in Barcelona, " + dash);

    // The fixed store holds Madrid's sample only: Barcelona still has no report.
    int notified = 0;
    // The first closure reads barContent; the second counts notifications. The count rising by one
    // at each setSource shows that swapping the source notifies whoever read the content.
    Observation watch =
        Observation::rearming([&] { (void)model.barContent(settings, now); }, [&] { ++notified; });
    model.setSource(WeatherStore::fixed(sample(), WeatherPreviewData::settings()));
    EXPECT_EQ(notified, 1);
    // Barcelona gets a labeled part with its code and dashes, because the store holds only
    // Madrid's report.
    EXPECT_EQ(model.barContent(settings, now).parts, (std::vector<BarPart>{labeled("BAR", dash, dash)}));
    settings.primaryLocationID = WeatherPreviewData::madrid().id;
    EXPECT_EQ(model.barContent(settings, now).parts, (std::vector<BarPart>{labeled("MAD", "18°", "88°")}));
    // Clearing the source brings back dashes even for Madrid.
    model.setSource(nullptr);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(model.barContent(settings, now).parts, (std::vector<BarPart>{labeled("MAD", dash, dash)}));
}

// The content is kept between calls and made again when anything it is made from changed: each step
// of the table changes one input, and the model's content then equals a content made afresh.
TEST(WeatherModuleModelTests, BarContentKeptBetweenCallsFollowsEveryChangeOfItsInputs) {
    WeatherModuleModel model;
    WeatherSettings settings = WeatherPreviewData::settings();
    settings.primaryLocationID = WeatherPreviewData::madrid().id;
    WeatherReport report = sample();
    Date at = now;
    // Makes a fresh content from the settings' current primary place, format and units and from
    // `at`. Each step then compares the model's kept content with what make would give now.
    const auto expected = [&](const WeatherReport* shown) {
        return WeatherBarContent::make(shown, *settings.primaryLocation(), settings.barFormat, settings.units,
                                       at);
    };
    model.setSource(WeatherStore::fixed(report, settings));
    EXPECT_EQ(model.barContent(settings, at), expected(&report)) << "first call";
    // With unchanged inputs, two calls return the same object, so the content is kept rather than
    // rebuilt.
    EXPECT_EQ(&model.barContent(settings, at), &model.barContent(settings, at));

    settings.barFormat = WeatherBarFormat::iconTemperatureHighLow;
    EXPECT_EQ(model.barContent(settings, at), expected(&report)) << "format";
    settings.units.temperature = WeatherUnits::Temperature::fahrenheit;
    EXPECT_EQ(model.barContent(settings, at), expected(&report)) << "unit";
    for (WeatherLocation& place : settings.locations)
        if (place.id == *settings.primaryLocationID) place.name = "Madrid centro";
    EXPECT_EQ(model.barContent(settings, at), expected(&report)) << "the place renamed";
    // Time alone is an input: after two hours the content must follow `at`. Another 26 hours make
    // the report 28 h old, past the one-day limit, so the expected content has no report.
    at += 2h;
    EXPECT_EQ(model.barContent(settings, at), expected(&report)) << "two hours on";
    at += 26h;
    EXPECT_EQ(model.barContent(settings, at), expected(nullptr)) << "the report outlived";
    at = now;
    // The new store has the same fetch time but different temperatures, so the model must rebuild
    // on a store change even when fetchedAt is equal.
    report.hourly.front().temperature += 5;
    report.current.temperature += 5;
    model.setSource(WeatherStore::fixed(report, settings));
    EXPECT_EQ(model.barContent(settings, at), expected(&report)) << "another store, the same fetch time";
    model.setSource(nullptr);
    EXPECT_EQ(model.barContent(settings, at), expected(nullptr)) << "no store";
    // Without a primary place the model returns noLocation whatever the store holds.
    settings.primaryLocationID.reset();
    settings.locations.clear();
    EXPECT_EQ(model.barContent(settings, at), WeatherBarContent::noLocation()) << "no place";
}

}  // namespace weather_bar_content_tests
}  // namespace varnel
