/*
 * Tests ProcessUsage: how displayName cleans a process name for one line, the group label for
 * several processes, id(), and equality. Control characters, line and paragraph separators, and
 * bidirectional embeddings, overrides and isolates each become one space. Other characters,
 * including U+200F and any bytes that are not valid UTF-8, are kept as they are.
 */
#include "UI/Values/ProcessUsage.h"

#include <gtest/gtest.h>

namespace varnel {
namespace process_usage_tests {

TEST(ProcessUsage, DisplayNameKeepsOneSafeLine) {
    const struct {
        const char* name;
        std::string_view raw;
        std::string_view shown;
    } cases[] = {
        {"plain", "Safari", "Safari"},
        {"line feed", "two\nwords", "two words"},
        {"tab and delete", "a\tb\x7F", "a b "},
        {"C1 control NEL", "a\u0085b", "a b"},
        {"line and paragraph separators", "a\u2028b\u2029c", "a b c"},
        {"right-to-left override", "invoice\u202Efdp.exe", "invoice fdp.exe"},
        {"embeddings and overrides", "\u202A\u202B\u202C\u202D\u202E", "     "},
        {"isolates", "\u2066a\u2067b\u2068c\u2069", " a b c "},
        {"marks and other letters kept", "caf\u00E9 \u200F\u05D0 \u2713 \U0001F600",
         "caf\u00E9 \u200F\u05D0 \u2713 \U0001F600"},
        {"bytes that are not UTF-8 kept", "a\xFF\xC3(\xE2\x80", "a\xFF\xC3(\xE2\x80"},
        {"surrogate and overlong forms kept", "\xED\xA0\x80\xC0\x8A", "\xED\xA0\x80\xC0\x8A"},
        {"NUL", std::string_view("a\0b", 3), "a b"},
    };
    // Each replaced character becomes exactly one space, whatever its byte length: the five
    // three-byte embeddings and overrides become five spaces. A NUL inside the name, built with an
    // explicit length, is replaced too.
    for (const auto& c : cases) {
        const ProcessUsage row{.pid = 7, .name = std::string(c.raw)};
        EXPECT_EQ(row.displayName(), c.shown) << c.name;
    }
}

TEST(ProcessUsage, GroupLabelAndIdentity) {
    const struct {
        std::int64_t count;
        std::optional<std::string> label;
    } cases[] = {{1, std::nullopt}, {0, std::nullopt}, {2, "(2)"}, {13, "(13)"}};
    for (const auto& c : cases) {
        EXPECT_EQ((ProcessUsage{.pid = 1, .name = "x", .groupCount = c.count}.groupLabel()), c.label);
    }
    const ProcessUsage row{.pid = 42, .name = "x", .value = 3};
    EXPECT_EQ(row.id(), 42);
    // groupCount defaults to 1 when not given.
    EXPECT_EQ(row.groupCount, 1);
    EXPECT_EQ(row, (ProcessUsage{.pid = 42, .name = "x", .value = 3}));
    // Setting secondaryValue to 0 makes the rows unequal, so its unset default is not 0.
    EXPECT_NE(row, (ProcessUsage{.pid = 42, .name = "x", .value = 3, .secondaryValue = 0}));
}

}  // namespace process_usage_tests
}  // namespace varnel
