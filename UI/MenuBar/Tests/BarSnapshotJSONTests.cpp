/*
 * Checks readBarSnapshots, which turns JSON text into a list of bar snapshots or an error message.
 * The first test feeds one snapshot holding a part of every type, leaving most optional fields
 * out, and checks both the decoded values and the defaults that fill the gaps. The second test
 * runs a table of bad inputs and requires only that each error message contains a given fragment,
 * so a message may carry more context around it.
 */
#include "UI/MenuBar/BarSnapshotJSON.h"

#include <gtest/gtest.h>

namespace varnel {
namespace bar_snapshot_json_tests {

TEST(BarSnapshotJSON, ReadsEveryPartKindWithDefaults) {
    const auto read = readBarSnapshots(R"({"snapshots": [
      {"name": "all", "kind": "battery", "scale": 3, "updateDot": true, "parts": [
        {"type": "symbol", "name": "cpu", "tone": "coral"},
        {"type": "columns", "series": [{"heights": [1, 255], "tone": "secondary", "slots": 12}]},
        {"type": "line", "series": {"heights": [3]}},
        {"type": "area", "series": []},
        {"type": "mirror", "up": {"heights": [1]}, "down": {"heights": [2]}},
        {"type": "ring", "percent": null, "tone": "track"},
        {"type": "cores", "heights": [4, 5], "levels": [0, 1], "tones": ["iris", "primary"]},
        {"type": "level", "fill": 7},
        {"type": "composition", "segments": [{"width": 9, "tone": "sky"}]},
        {"type": "battery", "fill": 20, "state": "charging"},
        {"type": "text", "value": "7", "template": "888"},
        {"type": "stacked", "top": {"label": "U", "value": "1"}, "bottom": {"label": "D", "value": "2"}, "template": "88"},
        {"type": "single", "line": {"label": "T", "labelTone": "warning", "value": "1"}, "template": "88"},
        {"type": "labeled", "items": [{"label": "CPU", "value": "5%"}], "template": "88%"},
        {"type": "labeledBars", "items": [{"label": "SSD", "fill": 10, "fillTone": "amber"}]},
        {"type": "coreGroups", "heights": [1], "levels": [0], "tones": []},
        {"type": "statusDot", "on": false, "tone": "critical"}
      ]}]})");
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->size(), 1u);
    const MenuBarSnapshot& s = read->front().snapshot;
    EXPECT_EQ(s.kind, ModuleKind::battery);
    EXPECT_EQ(s.scale, 3);
    EXPECT_TRUE(s.showsUpdateDot);
    ASSERT_EQ(s.parts.size(), 17u);
    for (std::size_t i = 0; i < s.parts.size(); ++i)
        EXPECT_EQ(s.parts[i].value.index(), i);  // one of each case, in declaration order
    EXPECT_EQ(s.parts[0], (BarPart{BarPart::Symbol{"cpu", BarTone::palette(PaletteColor::coral)}}));
    // The explicit slots (12) and tone are kept, and both ends of the byte range, 1 and 255, read
    // without complaint.
    EXPECT_EQ(std::get<BarPart::Columns>(s.parts[1].value).series[0],
              (BarSeries{{1, 255}, BarTone::secondary(), 12}));
    // The line's series named no slots, so the default of 60 filled in.
    EXPECT_EQ(std::get<BarPart::Line>(s.parts[2].value).series.slots, 60);
    // A JSON null percent becomes an empty optional rather than an error.
    EXPECT_FALSE(std::get<BarPart::Ring>(s.parts[5].value).percent.has_value());
    EXPECT_EQ(std::get<BarPart::Battery>(s.parts[9].value).state, BatteryState::charging);
    EXPECT_EQ(std::get<BarPart::StatusDot>(s.parts[16].value).on, false);
}

TEST(BarSnapshotJSON, RefusesWhatItCannotReadWithTheSnapshotAndPartNamed) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Each case gives the input text and a fragment that its error message must contain.
    const Case cases[]{
        {"{", "not JSON"},
        {"[]", "no \"snapshots\" list"},
        {R"({"snapshots": [{"name": "../up", "parts": []}]})", "unsafe name"},
        {R"({"snapshots": [{"name": "a", "kind": "toaster", "parts": []}]})", "unknown kind"},
        {R"({"snapshots": [{"name": "a", "scale": 0, "parts": []}]})", "scale"},
        {R"({"snapshots": [{"name": "a", "parts": [{"type": "ring"}, {"type": "blob"}]}]})",
         "part 1: unknown part type"},
        {R"({"snapshots": [{"name": "a", "parts": [{"type": "level", "fill": 300}]}]})",
         "part 0: a byte value"},
        {R"({"snapshots": [{"name": "a", "parts": [{"type": "ring", "tone": "mauve"}]}]})", "unknown tone"},
        {R"({"snapshots": [{"name": "a", "parts": [{"type": "battery", "state": "exploding"}]}]})",
         "battery state"},
        {R"({"snapshots": [{"name": "a", "parts": [{"type": "line"}]}]})", "part 0:"},
    };
    for (const auto& c : cases) {
        const auto read = readBarSnapshots(c.json);
        ASSERT_FALSE(read.has_value()) << c.json;
        // This is a substring search, so the fragment may sit anywhere in the message.
        EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
    }
}

}  // namespace bar_snapshot_json_tests
}  // namespace varnel
