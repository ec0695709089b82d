/*
 * Checks decimalNumber and decimalInteger as strict readers of whole texts. Each table row pairs a
 * text with the exact value it must read as, or nullopt where it must be refused, and a loop
 * compares the two. The locale test switches LC_NUMERIC to a decimal-comma locale and back to "C",
 * so it runs only where that locale is installed.
 */
#include "Foundation/DecimalText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <optional>
#include <string>

namespace varnel {
namespace decimal_text_tests {

TEST(DecimalText, WholeTextInTheCLocaleOnly) {
    struct Row {
        std::string text;
        std::optional<double> expected;
    };
    const Row rows[] = {
        {"5", 5.0},
        {"5.0", 5.0},
        {"5e0", 5.0},
        {"5E+1", 50.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"+5", 5.0},
        {"-0", -0.0},
        {"-2.5e-1", -0.25},
        {"1e300", 1e300},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"nan", std::nullopt},
        {"infinity", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"\n5", std::nullopt},
        {"5\n", std::nullopt},
        {"\xC2\xA0"
         "5",
         std::nullopt},  // U+00A0 before the digits
        {"", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"e5", std::nullopt},
        {"5e", std::nullopt},
        {"5e+", std::nullopt},
        {"1,5", std::nullopt},  // a decimal comma is no number, whatever the locale
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"5..0", std::nullopt},
        {"1e400", std::nullopt},  // beyond a double
        {std::string("5\0", 2), std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<double> number = decimalNumber(row.text);
        // ASSERT ends the test at a presence mismatch, so the line below dereferences row.expected
        // only when both sides hold a value.
        ASSERT_EQ(number.has_value(), row.expected.has_value()) << '"' << row.text << '"';
        if (number) {
            // EXPECT_EQ counts -0.0 and 0.0 as equal, so the "-0" row checks the value but not its
            // sign.
            EXPECT_EQ(*number, *row.expected) << '"' << row.text << '"';
        }
    }
}

TEST(DecimalText, IgnoresTheProcessLocale) {
    // A locale with a decimal comma, when the machine has one; the reading must not change.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
    EXPECT_EQ(decimalNumber("2.5"), 2.5);
    EXPECT_EQ(decimalNumber("2,5"), std::nullopt);
    // Puts the C numeric locale back so later tests in the same process read numbers as before.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(DecimalText, IntegersAreExactOrAbsent) {
    struct Row {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    // 9223372036854775808 is one past INT64_MAX and must be refused rather than wrapped; "3.9" and
    // "1e3" are numbers but not integer texts.
    const Row rows[] = {
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"9007199254740993", 9007199254740993},  // 2^53 + 1: not a double
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"3.9", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(decimalInteger(row.text), row.expected) << row.text;
}

}  // namespace decimal_text_tests
}  // namespace varnel
