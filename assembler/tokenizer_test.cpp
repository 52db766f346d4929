#include "assembler/asm_state.h"
#include "assembler/diagnostics.h"
#include "assembler/tokenizer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {
// Points into s, so the result is good only while that string lives; a temporary lasts to the end
// of the full expression.
const U1 *u(const std::string &s) { return reinterpret_cast<const U1 *>(s.c_str()); }

// The standard-output text that the passes record while f runs.
template <class F>
std::string recorded_output(F f)
{
    asm_result r;
    current_result = &r;
    f();
    current_result = nullptr;
    return r.output;
}

std::vector<std::string> args_of(const std::string &line)
{
    EXPECT_EQ(split_args(u(line)), 0) << line;
    std::vector<std::string> args;
    // line_args_ind is the last index, not a count, hence the inclusive bound.
    for (S2 i = 0; i <= line_args_ind; i++) args.emplace_back(reinterpret_cast<const char *>(line_args[i]));
    return args;
}

struct split_case {
    const char *line;
    std::vector<std::string> args;
};

TEST(SplitArgs, SeparatorsQuotesAndEscapes)
{
    // A separator ends an argument at once, so in "a , b" the blank ends a and the comma then ends
    // an empty one. The opening quote stays in the argument, the closing quote goes, and without a
    // closing quote the line end stays in.
    const split_case cases[] = {
        {"addi 1 2 3\n", {"addi", "1", "2", "3"}},
        {"a, b\n", {"a", "b"}},
        {"a,,b\n", {"a", "", "b"}},
        {"a , b\n", {"a", "", "b"}},
        {"x \n", {"x", ""}},
        {"\n", {""}},
        {"   \n", {""}},
        {"  lead", {"lead"}},
        {"@, 0, \"Hello, world!\"\n", {"@", "0", "\"Hello, world!"}},
        {"\"Hi@@c there@@q\"\n", {"\"Hi, there\""}},
        {"\"a@@q\"b\"\n", {"\"a\"", "b\""}},
        {"\"@@\"\n", {"\"@@"}},
        {"\"ab@@", {"\"ab@@"}},
        {"\"open\n", {"\"open\n"}},
        {"\"a\", b\n", {"\"a", "b"}},
        {"\"\"\n", {"\""}},
    };
    for (const auto &c : cases) EXPECT_EQ(args_of(c.line), c.args) << c.line;
}

TEST(SplitArgs, SixtyFourArgumentsAndNoMore)
{
    std::string line;
    for (int i = 0; i < 64; i++) line += "a ";
    EXPECT_EQ(args_of(line).size(), 64u);

    linenum = 7;
    EXPECT_EQ(recorded_output([&] { EXPECT_EQ(split_args(u(line + "b\n")), 1); }), "error: line 7 too much arguments!\n");
    linenum = 1;
}

struct int_case {
    const char *arg;
    S8 value;
};

TEST(Numbers, IntegerForms)
{
    const int_case cases[] = {
        {"123", 123}, {"-5", -5}, {"+7", 7}, {"0", 0},
        {"FF", 255}, {"1B", 27}, {"8D", 141}, {"&10", 16}, {"1&0", 16},
        {"$1010", 10}, {"$0", 0}, {"$0011", 3},
        {"8Q", 8}, {"2W", 2}, {"5I", 5}, {"Q", 0},
        {"9223372036854775807", INT64_MAX}, {"99999999999999999999", INT64_MAX}, {"-99999999999999999999", INT64_MIN},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(check_number(u(c.arg)), 1) << c.arg;
        EXPECT_NE(t_var.digitstr_type, DIGITS_DOUBLE) << c.arg;
        EXPECT_EQ(recorded_output([&] { EXPECT_EQ(get_temp_int(), c.value) << c.arg; }), "") << c.arg;
    }
}

TEST(Numbers, WidthMarksSetTheDigitType)
{
    ASSERT_EQ(check_number(u("2W")), 1);
    EXPECT_EQ(t_var.digitstr_type, DIGITS_WORD);
    ASSERT_EQ(check_number(u("5I")), 1);
    EXPECT_EQ(t_var.digitstr_type, DIGITS_QUAD);
    ASSERT_EQ(check_number(u("5")), 1);
    EXPECT_EQ(t_var.digitstr_type, DIGITS_INT);
}

TEST(Numbers, DoubleForms)
{
    // These values are exact in binary, so comparing with plain equality holds.
    const std::pair<const char *, F8> cases[] = {{"1.5", 1.5}, {"-0.25", -0.25}, {"1.5E3", 1500.0}, {"+2.", 2.0}, {".5", 0.5}};
    for (const auto &[arg, value] : cases) {
        ASSERT_EQ(check_number(u(arg)), 1) << arg;
        EXPECT_EQ(t_var.digitstr_type, DIGITS_DOUBLE) << arg;
        EXPECT_EQ(get_temp_double(), value) << arg;
    }
}

TEST(Numbers, NotNumbers)
{
    for (const char *arg : {"", "&", "$", "1.2.3", "1.5F", "1.5&", "\"12", "12a", "x", "loop", ":l", "1_0", "W."})
        EXPECT_EQ(check_number(u(arg)), 0) << arg;
}

TEST(Numbers, LeftoverCharactersAreReportedButTheValueIsUsed)
{
    linenum = 12;
    const std::pair<const char *, S8> cases[] = {{"-", 0}, {"5-3", 5}, {"+", 0}};
    for (const auto &c : cases) {
        ASSERT_EQ(check_number(u(c.first)), 1) << c.first;
        EXPECT_EQ(recorded_output([&] { EXPECT_EQ(get_temp_int(), c.second); }),
                  std::string("get_temp_int: error: make quadword!: linenum: 12, '") + c.first + "'\n");
    }
    ASSERT_EQ(check_number(u("1.0E999")), 1);
    EXPECT_EQ(recorded_output([] { EXPECT_EQ(get_temp_double(), HUGE_VAL); }),
              "get_temp_double: error: make doublefloat!: linenum: 12, '1.0E999'\n");
    linenum = 1;
}
} // namespace
