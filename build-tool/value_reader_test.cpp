/*
 * Pins down the value readers with tables of short lines, each giving a start index, the expected
 * result code and the expected value. The overflow and trimming tests check the length limit and
 * the small helpers directly.
 */
#include "build-tool/value_reader.h"

#include <gtest/gtest.h>

namespace {
struct read_case {
    const char *line;
    S8 start;
    S2 result;
    const char *value;
};

TEST(ValueReader, GetAssign)
{
    // The rows cover each way a value ends: ']', a closing quote, ',', a space and the end of the
    // line. Blank input succeeds with an empty value, while a start outside the line gives -1.
    const read_case cases[] = {
        {"= prog]", 1, 0, "prog"},
        {" \"a b.c\"", 0, 0, "a b.c"},
        {" \"c,c\"", 0, 0, "cc"},
        {" \"x]y\"", 0, 0, "x"},
        {"a.c, b.c", 0, 0, "a.c"},
        {"a.c b.c", 0, 0, "a.c"},
        {"   ", 0, 0, ""},
        {"x", 1, -1, ""},
        {"x", -1, -1, ""},
        {"", 0, -1, ""},
    };
    for (const read_case &c : cases) {
        // A non-empty start value shows that failed reads clear the destination.
        std::string value = "old";
        EXPECT_EQ(get_assign(c.line, value, 4096, c.start), c.result) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(ValueReader, GetAssignInQuote)
{
    // In the third row the second quote is taken as a character, so the value runs to the third
    // one. The fourth has no third quote and fails.
    const read_case cases[] = {
        {"= \"-O2\"", 1, 0, " -O2"},
        {"=\"-O2 -g\"", 1, 0, "-O2 -g"},
        {"= \"\" x\"", 1, 0, " \" x"},
        {"= \"\"", 1, -1, ""},
        {"= -O2", 1, -1, ""},
        {"= \"-O2", 1, -1, ""},
        {"=", 1, -1, ""},
    };
    for (const read_case &c : cases) {
        std::string value = "old";
        EXPECT_EQ(get_assign_in_quote(c.line, value, 4096, c.start), c.result) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(ValueReader, OverflowAtLimit)
{
    std::string value;
    // 4095 characters are the most that fit a limit of 4096; one more fails.
    EXPECT_EQ(get_assign(std::string(4095, 'a'), value, 4096, 0), 0);
    EXPECT_EQ(value.size(), 4095u);

    // Both readers print the same message, so the captured text holds it twice.
    testing::internal::CaptureStdout();
    EXPECT_EQ(get_assign(std::string(4096, 'a'), value, 4096, 0), 1);
    EXPECT_EQ(get_assign_in_quote("\"" + std::string(4096, 'a') + "\"", value, 4096, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "get_assign: ERROR return buffer overflow!\nget_assign: ERROR return buffer overflow!\n");
}

TEST(ValueReader, SearchCharAndTrimming)
{
    EXPECT_EQ(search_char("a=b=c", '=', 0), 1);
    EXPECT_EQ(search_char("a=b=c", '=', 2), 3);
    EXPECT_EQ(search_char("a=b", '=', 3), -1);
    EXPECT_EQ(search_char("a=b", '=', -1), -1);
    EXPECT_EQ(search_char("abc", '=', 0), -1);

    std::string text = "$CC";
    get_env_var(text);
    EXPECT_EQ(text, "CC");
    text = "a\n";
    remove_newline(text);
    EXPECT_EQ(text, "a");
    // A second call finds no line feed and changes nothing.
    remove_newline(text);
    EXPECT_EQ(text, "a");
}
} // namespace
