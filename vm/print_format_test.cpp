// Checks of the program formats of the print services.
#include "vm/print_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string printed(const checked_format &f, S8 value)
{
    testing::internal::CaptureStdout();
    print_checked(f, value);
    // Moves text still held in the stdio buffer to the redirected output before the capture is
    // read.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The type of the value picks the print_checked overload, so f must have been checked as floating
// here and as integer in the overload above.
std::string printed(const checked_format &f, F8 value)
{
    testing::internal::CaptureStdout();
    print_checked(f, value);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(PrintFormat, IntegerFormatsPrintTheWholeValue)
{
    // The smallest value is written as a subtraction because 9223372036854775808 does not fit a
    // long long literal. In the last row "%%" is consumed as a pair, so the 'd' after it is plain
    // text and "%u" is the one conversion.
    struct { const char *format; S8 value; const char *out; } cases[] = {
        {"%lli", -9223372036854775807LL - 1, "-9223372036854775808"},
        {"%d", 4294967296LL, "4294967296"},          // the value's own modifier, not int
        {"[%05li]", 42, "[00042]"},
        {"%-4d|", 7, "7   |"},
        {"%+.3i", 5, "+005"},
        {"%x", 255, "ff"},
        {"%#llo", 8, "010"},
        {"100%% of %X%%", 171, "100% of AB%"},
        {"%%d %u", 3, "%d 3"},
    };
    for (auto &c : cases) {
        checked_format f;
        // ASSERT ends the test on a refusal, so printed never gets a checked_format whose
        // conversion and conv_end were left unset.
        ASSERT_TRUE(check_format(c.format, format_value::integer, f)) << c.format << ": " << f.error;
        EXPECT_EQ(printed(f, c.value), c.out) << c.format;
    }
}

TEST(PrintFormat, DoubleFormats)
{
    // 1234.5 is exact in binary, so three decimals are a tie that rounds to the even digit,
    // 1.234e+03; those nine characters get one space to reach width 10. "%lf" shows that the 'l'
    // is accepted and dropped.
    struct { const char *format; F8 value; const char *out; } cases[] = {
        {"%.2f", 3.14159, "3.14"},
        {"x=%lf;", 0.5, "x=0.500000;"},
        {"%10.3e", 1234.5, " 1.234e+03"},
        {"%g%%", 0.25, "0.25%"},
        {"%A", 1.0, "0X1P+0"},
    };
    for (auto &c : cases) {
        checked_format f;
        ASSERT_TRUE(check_format(c.format, format_value::floating, f)) << c.format << ": " << f.error;
        EXPECT_EQ(printed(f, c.value), c.out) << c.format;
    }
}

TEST(PrintFormat, RefusesEverythingButOneFittingConversion)
{
    // "%n" and "%s" matter most: printf would take the value for an address to write to or read
    // from. "%99999d" has five digits, one over the limit. In "%-+ #0" the 0 is taken as a flag,
    // not a width, so the string ends before a conversion character. "%d and %d" fails only at its
    // second conversion, after the first was accepted.
    struct { const char *format; format_value kind; const char *reason; } cases[] = {
        {"plain text", format_value::integer, "no conversion"},
        {"100%%", format_value::integer, "no conversion"},
        {"%d and %d", format_value::integer, "more than one conversion"},
        {"%n", format_value::integer, "conversion '%n' does not print an integer"},
        {"%s", format_value::integer, "conversion '%s' does not print an integer"},
        {"%c", format_value::integer, "conversion '%c' does not print an integer"},
        {"%f", format_value::integer, "conversion '%f' does not print an integer"},
        {"%d", format_value::floating, "conversion '%d' does not print a double"},
        {"%p", format_value::floating, "conversion '%p' does not print a double"},
        {"%hd", format_value::integer, "length modifier does not fit the value"},
        {"%zd", format_value::integer, "length modifier does not fit the value"},
        {"%Lf", format_value::floating, "length modifier does not fit the value"},
        {"%llf", format_value::floating, "length modifier does not fit the value"},
        {"%*d", format_value::integer, "'*' width is not allowed"},
        {"%.*f", format_value::floating, "'*' precision is not allowed"},
        {"%99999d", format_value::integer, "width too large"},
        {"%.99999f", format_value::floating, "precision too large"},
        {"abc%", format_value::integer, "conversion not complete"},
        {"%-+ #0", format_value::integer, "conversion not complete"},
    };
    for (auto &c : cases) {
        checked_format f;
        EXPECT_FALSE(check_format(c.format, c.kind, f)) << c.format;
        // The whole reason is compared, so a format refused by a different check than the intended
        // one fails the test as well.
        EXPECT_STREQ(f.error, c.reason) << c.format;
    }
}

} // namespace
