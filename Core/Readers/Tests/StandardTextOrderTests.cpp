#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Readers/StandardTextOrder.h"

namespace varnel {
namespace standard_text_order_tests {

TEST(StandardTextOrder, NumbersByValueLettersWithoutCase) {
    struct Case {
        std::string_view a;
        std::string_view b;
    };
    // a sorts before b.
    const Case before[] = {
        {"disk2", "disk10"},
        {"Backup 2", "Backup 10"},
        {"disk9s1", "disk9s2"},
        {"disk1s10", "disk2s1"},
        {"apple", "Banana"},
        {"Disk1", "disk2"},
        {"a", "ab"},
        {"a1", "a1b"},
        {"7", "a"},
        {"x99", "x100"},
        {"", "a"},
        // Accented letters sort with their base letter, not after every ASCII byte.
        {"\u00c9clair", "Zebra"},
        {"\u00c4pfel 2", "\u00c4pfel 10"},
        // Equal but for case or leading zeros: the bytes decide, so the order is total.
        {"Data", "data"},
        {"a01", "a1"},
        // Numbers beyond 64 bits still compare by value.
        {"n99999999999999999999", "n100000000000000000000"},
    };
    for (const Case& c : before) {
        EXPECT_LT(standardCompare(c.a, c.b), 0) << c.a << " / " << c.b;
        EXPECT_GT(standardCompare(c.b, c.a), 0) << c.b << " / " << c.a;
    }
    EXPECT_EQ(standardCompare("disk0", "disk0"), 0);
    EXPECT_EQ(standardCompare("", ""), 0);

    std::vector<std::string> names = {"Backup 10", "backup 1", "Backup 2", "Archive", "Backup 02"};
    std::sort(names.begin(), names.end(), standardLess);
    EXPECT_EQ(names, (std::vector<std::string>{"Archive", "backup 1", "Backup 02", "Backup 2", "Backup 10"}));
}

TEST(StandardTextOrder, InterfaceNames) {
    struct Case {
        std::string_view a, b;
        int sign;
    };
    for (const Case& c :
         {Case{"en2", "en10", -1}, Case{"en10", "en2", 1}, Case{"en2", "en2", 0}, Case{"EN2", "en3", -1},
          Case{"eth0", "en0", 1}, Case{"en", "en0", -1}, Case{"a9b", "a10a", -1}, Case{"wlan0", "WLAN1", -1},
          Case{"", "a", -1}, Case{"99999999999999999999999", "100000000000000000000000", -1}}) {
        const int order = standardCompare(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " vs " << c.b;
    }
}

}  // namespace standard_text_order_tests
}  // namespace varnel
