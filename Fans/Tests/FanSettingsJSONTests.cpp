/*
 * Tests the JSON forms of the per-fan custom curves and of the GPU trigger. Each decode table
 * pairs a document with the value it must give, or nullopt, so a document either yields a complete
 * value or nothing. The encode tests check three things: the text has no whitespace, it parses to
 * the expected tree, and it decodes back equal. Numbers JSON cannot hold (NaN, infinity) make
 * encoding fail. One test checks that a fan with no curve of its own falls back to the common
 * curve.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

#include "Fans/FanCustomCurves.h"
#include "Fans/FanGPUTrigger.h"

namespace varnel {
namespace fan_settings_json_tests {

// Its three points must match the `separate` text below, since decoded documents are compared to
// this value.
const FanCurve separateCurve({{40, 0.1}, {60, 0.3}, {90, 0.9}});

TEST(FanCustomCurvesJSON, DocumentsDecodeWholeOrNotAtAll) {
    // These four points must equal FanCurve::balanced(), because the cases below expect that curve
    // as the common one.
    const std::string common = R"({"points":[{"celsius":50,"fraction":0},{"celsius":70,"fraction":0.25},)"
                               R"({"celsius":85,"fraction":0.5},{"celsius":95,"fraction":0.75}]})";
    const std::string separate =
        R"({"points":[{"celsius":40,"fraction":0.1},{"celsius":60,"fraction":0.3},{"celsius":90,"fraction":0.9}]})";
    // Fan 1 gets separateCurve. The third case shows that a default FanCustomCurves equals a
    // balanced common curve with no separate curves.
    const FanCustomCurves withFanOne{FanCurve::balanced(), {{1, separateCurve}}};
    struct Case {
        std::string document;
        std::optional<FanCustomCurves> expected;
    };
    // The member order of the top-level object is free. Separate keys must be plain decimal
    // integers that fit an int, so "left", "1.0", "+1", " 1", "", and "99999999999" fail. A
    // negative key like "-1" is accepted. Both "common" and "separate" are required, and every
    // point needs numeric "celsius" and "fraction". "1" and "01" name the same fan, and that
    // duplicate fails.
    const Case cases[] = {
        {R"({"common":)" + common + R"(,"separate":{"1":)" + separate + "}}", withFanOne},
        {R"({"separate":{"1":)" + separate + R"(},"common":)" + common + "}", withFanOne},
        {R"({"common":)" + common + R"(,"separate":{}})", FanCustomCurves{}},
        // Members not listed are ignored, on every level.
        {R"({"v":2,"common":{"points":[{"celsius":50,"fraction":0,"x":1},{"celsius":70,"fraction":0.25},)"
         R"({"celsius":85,"fraction":0.5},{"celsius":95,"fraction":0.75}],"name":"a"},"separate":{}})",
         FanCustomCurves{}},
        {R"({"common":)" + common + R"(,"separate":{"-1":)" + separate + "}}",
         FanCustomCurves{FanCurve::balanced(), {{-1, separateCurve}}}},
        // Nothing is judged: eight points at 150 °C with fractions outside 0…1 load as they are.
        {R"({"common":{"points":[{"celsius":150,"fraction":2},{"celsius":1,"fraction":-1}]},"separate":{}})",
         FanCustomCurves{FanCurve({{150, 2}, {1, -1}}), {}}},
        {R"({"common":{"points":[]},"separate":{}})", FanCustomCurves{FanCurve(), {}}},
        // Failures.
        {R"({"common":)" + common + R"(,"separate":{"left":)" + separate + "}}", std::nullopt},
        {R"({"common":)" + common + R"(,"separate":{"1.0":)" + separate + "}}", std::nullopt},
        {R"({"common":)" + common + R"(,"separate":{"+1":)" + separate + "}}", std::nullopt},
        {R"({"common":)" + common + R"(,"separate":{" 1":)" + separate + "}}", std::nullopt},
        {R"({"common":)" + common + R"(,"separate":{"":)" + separate + "}}", std::nullopt},
        {R"({"common":)" + common + R"(,"separate":{"99999999999":)" + separate + "}}", std::nullopt},
        {R"({"common":)" + common + R"(,"separate":{"1":)" + separate + R"(,"01":)" + separate + "}}",
         std::nullopt},
        {R"({"common":)" + common + "}", std::nullopt},
        {R"({"separate":{}})", std::nullopt},
        {R"({"common":)" + common + R"(,"separate":[]})", std::nullopt},
        {R"({"common":)" + common + R"(,"separate":null})", std::nullopt},
        {R"({"common":)" + common + R"(,"separate":{"1":{"points":{}}}})", std::nullopt},
        {R"({"common":{},"separate":{}})", std::nullopt},
        {R"({"common":{"points":[{"celsius":50}]},"separate":{}})", std::nullopt},
        {R"({"common":{"points":[{"celsius":"50","fraction":0}]},"separate":{}})", std::nullopt},
        {R"({"common":{"points":[{"celsius":50,"fraction":true}]},"separate":{}})", std::nullopt},
        {R"({"common":{"points":[{"celsius":50,"fraction":null}]},"separate":{}})", std::nullopt},
        {R"({"common":{"points":[1]},"separate":{}})", std::nullopt},
        {R"([])", std::nullopt},
        {R"({"common":)", std::nullopt},
        {"", std::nullopt},
    };
    // The document goes into the failure message so a broken case can be found in the table.
    for (const Case& c : cases)
        EXPECT_EQ(FanCustomCurves::fromJSON(c.document), c.expected) << c.document;
}

TEST(FanCustomCurvesJSON, EncodesCompactlyWhatDecodesEqual) {
    // Two separate curves show that every entry of the map is written, each under its index as
    // text.
    const FanCustomCurves curves{FanCurve::quiet(), {{1, separateCurve}, {10, FanCurve::performance()}}};
    const auto text = curves.toJSON();
    ASSERT_TRUE(text);
    // Checks for the absence of spaces, newlines and tabs, not only spaces.
    EXPECT_EQ(text->find_first_of(" \n\t"), std::string::npos) << *text;
    // The texts are compared as parsed trees, so member order and number spelling such as 1
    // against 1.0 do not matter.
    EXPECT_EQ(nlohmann::json::parse(*text), nlohmann::json::parse(R"({
        "common": {"points": [{"celsius": 60, "fraction": 0}, {"celsius": 75, "fraction": 0.15},
                              {"celsius": 85, "fraction": 0.35}, {"celsius": 95, "fraction": 0.6}]},
        "separate": {
            "1": {"points": [{"celsius": 40, "fraction": 0.1}, {"celsius": 60, "fraction": 0.3},
                             {"celsius": 90, "fraction": 0.9}]},
            "10": {"points": [{"celsius": 45, "fraction": 0.2}, {"celsius": 65, "fraction": 0.5},
                              {"celsius": 80, "fraction": 0.8}, {"celsius": 90, "fraction": 1}]}}})"));
    EXPECT_EQ(FanCustomCurves::fromJSON(*text), curves);
    // An empty map encodes as an empty object. That matters because decoding rejects null or an
    // array under "separate".
    EXPECT_EQ(nlohmann::json::parse(*FanCustomCurves{}.toJSON())["separate"], nlohmann::json::object());
}

// JSON has no form for NaN or infinity, so encoding returns nullopt. This is checked for a common
// fraction and for a separate curve's temperature.
TEST(FanCustomCurvesJSON, NumbersWithoutAJSONFormFailToEncode) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ((FanCustomCurves{FanCurve({{50, nan}}), {}}.toJSON()), std::nullopt);
    EXPECT_EQ((FanCustomCurves{FanCurve::balanced(), {{2, FanCurve({{infinity, 0}})}}}.toJSON()),
              std::nullopt);
}

TEST(FanCustomCurves, AFanFollowsItsOwnCurveElseTheCommonOne) {
    const FanCustomCurves curves{FanCurve::quiet(), {{1, separateCurve}}};
    EXPECT_EQ(curves.curve(1), separateCurve);
    EXPECT_EQ(curves.curve(0), FanCurve::quiet());
    // Indexes 0, 7 and -1 have no entry, so each gets the common quiet curve.
    EXPECT_EQ(curves.curve(7), FanCurve::quiet());
    EXPECT_EQ(curves.curve(-1), FanCurve::quiet());
}

TEST(FanGPUTriggerJSON, DocumentsDecodeWholeOrNotAtAll) {
    struct Case {
        std::string document;
        std::optional<FanGPUTrigger> expected;
    };
    // Both members are required and must be a boolean and a number. An integer such as 1 passes as
    // the threshold, and unknown members are skipped.
    const Case cases[] = {
        {R"({"isOn":true,"threshold":0.75})", FanGPUTrigger{true, 0.75}},
        {R"({"threshold":0.25,"isOn":false})", FanGPUTrigger{false, 0.25}},
        // A threshold the controller would not set is read as stored.
        {R"({"isOn":true,"threshold":0.3})", FanGPUTrigger{true, 0.3}},
        {R"({"isOn":true,"threshold":1,"extra":[1]})", FanGPUTrigger{true, 1}},
        {R"({"isOn":true})", std::nullopt},
        {R"({"threshold":0.5})", std::nullopt},
        {R"({"isOn":1,"threshold":0.5})", std::nullopt},
        {R"({"isOn":"true","threshold":0.5})", std::nullopt},
        {R"({"isOn":true,"threshold":"0.5"})", std::nullopt},
        {R"({"isOn":true,"threshold":null})", std::nullopt},
        {R"(true)", std::nullopt},
        {R"({"isOn":true,"threshold":0.5)", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FanGPUTrigger::fromJSON(c.document), c.expected) << c.document;
}

TEST(FanGPUTriggerJSON, EncodesCompactly) {
    const auto text = FanGPUTrigger{true, 0.75}.toJSON();
    ASSERT_TRUE(text);
    EXPECT_EQ(nlohmann::json::parse(*text), nlohmann::json::parse(R"({"isOn": true, "threshold": 0.75})"));
    EXPECT_EQ(text->find(' '), std::string::npos);
    // A default trigger must survive the round trip unchanged.
    EXPECT_EQ(FanGPUTrigger::fromJSON(*FanGPUTrigger{}.toJSON()), FanGPUTrigger{});
    EXPECT_EQ((FanGPUTrigger{true, std::numeric_limits<double>::quiet_NaN()}.toJSON()), std::nullopt);
}

}  // namespace fan_settings_json_tests
}  // namespace varnel
