// The VM's reader of standard input, in this process on file descriptor 0.
#include "vm/console_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// Points file descriptor 0 at a pipe holding text and then its end.
struct input_from {
    int saved = dup(0);
    explicit input_from(const std::string &text)
    {
        int p[2];
        if (pipe(p) != 0) return;
        EXPECT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(p[1]);
        dup2(p[0], 0);
        close(p[0]);
    }
    ~input_from()
    {
        dup2(saved, 0);
        close(saved);
    }
};

TEST(ConsoleReader, LinesCharactersAndAnswersShareOneStream)
{
    reset_console_input();
    input_from input("12\n  yes no\nabc");
    char line[8];
    ASSERT_TRUE(console_read_line(line, sizeof line));
    EXPECT_STREQ(line, "12\n");
    EXPECT_EQ(console_read_answer(), 'y'); // the word and the blank after it
    console_release_after_question();
    EXPECT_EQ(console_read_char(), 'n');
    ASSERT_TRUE(console_read_line(line, 3)); // at most 2 characters
    EXPECT_STREQ(line, "o\n");
    ASSERT_TRUE(console_read_line(line, sizeof line)); // the last line has no line end
    EXPECT_STREQ(line, "abc");
    EXPECT_FALSE(console_read_line(line, sizeof line));
    EXPECT_EQ(console_read_char(), -1);
    EXPECT_EQ(console_read_answer(), -1);
    EXPECT_EQ(console_end_reason(), 0);
}

TEST(ConsoleReader, ResetStartsOverOnTheNewInput)
{
    // A second run on the same machine (the debugger) reads what fd 0 is then.
    reset_console_input();
    {
        input_from first("1\n2\n");
        char line[8];
        ASSERT_TRUE(console_read_line(line, sizeof line));
        EXPECT_STREQ(line, "1\n");
    }
    reset_console_input();
    input_from second("3\n");
    char line[8];
    ASSERT_TRUE(console_read_line(line, sizeof line));
    EXPECT_STREQ(line, "3\n");
    EXPECT_FALSE(console_read_line(line, sizeof line));
}

} // namespace
