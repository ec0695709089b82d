#include "Foundation/UTF8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace varnel {
namespace utf8_tests {

using namespace std::literals;

std::string replaced(std::string_view bytes) {
    return textFromUTF8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Unicode's table of maximal subparts (one U+FFFD each), and the edges of every sequence length.
TEST(UTF8, IllFormedSequencesAreRefusedAndReplacedByMaximalSubpart) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string_view bytes;
        bool valid;
        std::string text;
    } cases[] = {
        {"a\0b"sv, true, std::string("a\0b", 3)},
        {"\xC2\x80\xDF\xBF", true, "\xC2\x80\xDF\xBF"},
        {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80", true, "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"\xC0\xAF", false, r + r},                  // overlong, no lead can start it
        {"\xE0\x9F\x80", false, r + r + r},          // overlong three bytes
        {"\xED\xA0\x80", false, r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", false, r + r + r + r},  // above U+10FFFF
        {"\xF0\x90\x80", false, r},                  // cut short: one subpart
        {"\xE1\x80\x41", false, r + "A"},            // cut by an ASCII byte
        {"\x80\xBF", false, r + r},                  // stray continuation bytes
        {"\xF5\x80", false, r + r},                  // a lead that never starts one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUTF8(c.bytes), c.valid) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(replaced(c.bytes), c.text) << ::testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace utf8_tests
}  // namespace varnel
