#include <gtest/gtest.h>

#include "Core/Readers/TextFromCString.h"

namespace varnel {
namespace text_from_c_string_tests {

TEST(TextFromCStringTests, StopsAtTheFirstZeroAndReplacesIllFormedUTF8) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {std::string("\0abc", 4), ""},
        {"abc", "abc"},  // no zero byte: the whole buffer
        {std::string("ab\0cd", 5), "ab"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},  // cut short at the end
        {"\xE2\x82"
         "x",
         "\xEF\xBF\xBD"
         "x"},                                                     // one replacement for a maximal subpart
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is ill-formed
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong form
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(textFromCString(std::span<const char>(c.bytes.data(), c.bytes.size())), c.text);
}

}  // namespace text_from_c_string_tests
}  // namespace varnel
