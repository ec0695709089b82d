/*
 * Checks how a menu bar configuration is read from and written to JSON, when it counts as empty,
 * and how it compares and hashes. decode parses the text without exceptions and passes the result
 * to menuBarConfigurationFromJSON. The table of rows gives for each input either the whole
 * expected configuration or the single key whose wrong type makes decoding fail. Expected values
 * start from configurationFallbacks and are changed through the with helper, so each row shows
 * only how it differs from the defaults. Writing is checked for key order, and optional fields
 * must appear only when set.
 */
#include "UI/Values/MenuBarConfiguration.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "UI/Values/Tests/Support/ConfigurationFallbacks.h"

namespace varnel {
namespace menu_bar_configuration_tests {

using Json = nlohmann::ordered_json;

// allow_exceptions is false, so malformed text gives a discarded value instead of throwing. The
// expectation flags it, and the discarded value still goes to the decoder.
std::expected<MenuBarConfiguration, DecodingError> decode(const char* text) {
    const Json parsed = Json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    return menuBarConfigurationFromJSON(parsed);
}

// ordered_json keeps insertion order, so the list shows the order in which toJSON wrote the keys.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST(MenuBarConfiguration, TolerantKeysFallBackAndOnlyIconAndColourFail) {
    struct Row {
        const char* json;
        std::optional<MenuBarConfiguration> expected;  // none: decoding fails
        const char* failingKey = "";
    };
    // Copies the fallbacks and applies one change, so a row states only its difference.
    const auto with = [](auto change) {
        MenuBarConfiguration configuration = configurationFallbacks();
        change(configuration);
        return configuration;
    };
    // Most keys are tolerant: a wrong type, an unknown word or null leaves the field at its
    // fallback. Only a non-null wrong type in showsIcon or colored fails, naming that key. Unknown
    // keys such as "extra" are ignored. rateDecimals takes 0 to 3, including 3.0. coreLevel takes
    // any int64: -9.223372036854775808e18 is exactly -2^63 and gives INT64_MIN, while the positive
    // one is 2^63, one past INT64_MAX, and falls back.
    const Row rows[] = {
        {R"({})", configurationFallbacks()},
        {R"({"graph": "sparkline", "text": 3, "rateScale": "huge", "labeled": "GPU", "memoryValue": "Usage"})",
         configurationFallbacks()},
        {R"({"coresGrouped": "yes", "showsStatus": 1, "diskVolume": 7, "coreLevel": "2"})",
         configurationFallbacks()},
        {R"({"showsIcon": null, "colored": null})", configurationFallbacks()},
        {R"({"showsIcon": "yes"})", std::nullopt, "showsIcon"},
        {R"({"showsIcon": 1})", std::nullopt, "showsIcon"},
        {R"({"colored": 1, "graph": "ring"})", std::nullopt, "colored"},
        {R"({"graph": "ring", "colored": [true]})", std::nullopt, "colored"},
        {R"({"showsIcon": true, "graph": "labeledBar", "text": "labeled", "colored": true, "labeled": "gpu",
             "coreLevel": -2, "coresGrouped": true, "rateScale": "kilo", "rateDecimals": 1, "showsStatus": true,
             "memoryValue": "usage", "diskVolume": "", "extra": {"x": 1}})",
         MenuBarConfiguration{true, MenuBarGraph::labeledBar, MenuBarText::labeled, true, LabeledSources::gpu,
                              -2, true, RateScale::kilo, 1, true, MemoryBarValue::usage, ""}},
        // Decimals outside what the settings offer read as none.
        {R"({"rateDecimals": 0})", with([](auto& c) { c.rateDecimals = 0; })},
        {R"({"rateDecimals": 3})", with([](auto& c) { c.rateDecimals = 3; })},
        {R"({"rateDecimals": 3.0})", with([](auto& c) { c.rateDecimals = 3; })},
        {R"({"rateDecimals": 4})", configurationFallbacks()},
        {R"({"rateDecimals": -1})", configurationFallbacks()},
        {R"({"rateDecimals": 310})", configurationFallbacks()},
        {R"({"rateDecimals": 2000000000})", configurationFallbacks()},
        {R"({"rateDecimals": 18446744073709551615})", configurationFallbacks()},
        {R"({"rateDecimals": 1.5})", configurationFallbacks()},
        // The core level is taken as stored, any integer.
        {R"({"coreLevel": 9223372036854775807})", with([](auto& c) { c.coreLevel = INT64_MAX; })},
        {R"({"coreLevel": -9.223372036854775808e18})", with([](auto& c) { c.coreLevel = INT64_MIN; })},
        {R"({"coreLevel": 9.223372036854775808e18})", configurationFallbacks()},
        {R"({"coreLevel": true})", configurationFallbacks()},
    };
    for (const Row& row : rows) {
        const auto decoded = decode(row.json);
        if (row.expected) {
            ASSERT_TRUE(decoded.has_value()) << row.json;
            EXPECT_EQ(*decoded, *row.expected) << row.json;
        } else {
            ASSERT_FALSE(decoded.has_value()) << row.json;
            // The problem and the key are compared together. With "colored": 1 next to a valid
            // graph, only colored is named.
            EXPECT_EQ(decoded.error(), (DecodingError{DecodingProblem::wrongType, row.failingKey}))
                << row.json;
        }
    }
    // A top-level value that is not an object fails as notAnObject.
    for (const char* notObject : {"[]", "null", "\"memory\"", "5"}) {
        const auto decoded = decode(notObject);
        ASSERT_FALSE(decoded.has_value()) << notObject;
        EXPECT_EQ(decoded.error().problem, DecodingProblem::notAnObject) << notObject;
    }
}

TEST(MenuBarConfiguration, WritesOptionalKeysOnlyWhenPresent) {
    // The fallbacks leave coreLevel, rateDecimals and diskVolume unset, so those keys are missing
    // from the first output. text is set to labeled, and the dump shows it between graph and
    // colored.
    MenuBarConfiguration configuration = configurationFallbacks();
    configuration.text = MenuBarText::labeled;
    const Json plain = toJSON(configuration);
    EXPECT_EQ(keysOf(plain),
              (std::vector<std::string>{"showsIcon", "graph", "text", "colored", "labeled", "coresGrouped",
                                        "rateScale", "showsStatus", "memoryValue"}));
    EXPECT_EQ(
        plain.dump(),
        R"({"showsIcon":false,"graph":"none","text":"labeled","colored":false,"labeled":"both",)"
        R"("coresGrouped":false,"rateScale":"automatic","showsStatus":false,"memoryValue":"pressure"})");

    // Zero and the empty string are values, not absence: setting them adds all three keys, each at
    // its fixed position.
    configuration.coreLevel = 0;
    configuration.rateDecimals = 0;
    configuration.diskVolume = "";
    const Json full = toJSON(configuration);
    EXPECT_EQ(keysOf(full),
              (std::vector<std::string>{"showsIcon", "graph", "text", "colored", "labeled", "coreLevel",
                                        "coresGrouped", "rateScale", "rateDecimals", "showsStatus",
                                        "memoryValue", "diskVolume"}));
    // rateDecimals is written as a JSON integer, so the dump holds 0 and not 0.0.
    EXPECT_TRUE(full["rateDecimals"].is_number_integer());
    EXPECT_EQ(full["rateDecimals"], 0);
    // Dumping and parsing again must give back an equal configuration, set optional fields
    // included.
    const auto reread = menuBarConfigurationFromJSON(Json::parse(full.dump(), nullptr, false));
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(*reread, configuration);
}

TEST(MenuBarConfiguration, IsEmptyOnlyWithoutIconGraphAndText) {
    // colored and coreLevel do not count: while the fallbacks' icon, graph and text are all off,
    // the configuration stays empty.
    MenuBarConfiguration configuration = configurationFallbacks();
    configuration.colored = true;
    configuration.coreLevel = 1;
    EXPECT_TRUE(configuration.isEmpty());
    // Each pass turns on one of the three, and that alone makes the configuration non-empty.
    for (int shown = 0; shown < 3; ++shown) {
        MenuBarConfiguration one = configurationFallbacks();
        if (shown == 0) one.showsIcon = true;
        if (shown == 1) one.graph = MenuBarGraph::ring;
        if (shown == 2) one.text = MenuBarText::percent;
        EXPECT_FALSE(one.isEmpty()) << shown;
    }
}

TEST(MenuBarConfiguration, EqualityAndHashSeparateNoneFromAValue) {
    MenuBarConfiguration none = configurationFallbacks();
    MenuBarConfiguration zero = configurationFallbacks();
    zero.rateDecimals = 0;
    MenuBarConfiguration emptyVolume = configurationFallbacks();
    emptyVolume.diskVolume = "";
    EXPECT_NE(none, zero);
    EXPECT_NE(none, emptyVolume);
    // The fourth element equals none, so the set keeps three: unset, zero decimals and an empty
    // volume compare and hash as distinct.
    std::unordered_set<MenuBarConfiguration> set{none, zero, emptyVolume, configurationFallbacks()};
    EXPECT_EQ(set.size(), 3U);
}

}  // namespace menu_bar_configuration_tests
}  // namespace varnel
