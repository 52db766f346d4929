/*
 * Checks the functions that cut strings, or put one character into a string, on both sides of
 * their range limits. Most cases are tables of arguments with the text expected in the
 * destination; a failed range test must report its error and leave the strings unchanged. Since a
 * failed call does not move the stack pointer back, loops with failing cases reset it first.
 */
#include "modules/string/string_test_fixture.h"

namespace {

struct cut_case {
    const char *name;
    S8 n;
    const char *text;  // null: the range test fails
};

TEST_F(StringModule, CuttingOutOfHello)
{
    const cut_case cases[] = {
        {"string_left", 3, "hel"}, {"string_left", 5, "hello"}, {"string_left", 1, "h"},
        {"string_left", 0, nullptr}, {"string_left", 6, nullptr}, {"string_left", -1, nullptr},
        {"string_right", 2, "lo"}, {"string_right", 5, "hello"}, {"string_right", 1, "o"},
        {"string_right", 0, nullptr}, {"string_right", 6, nullptr},
        {"string_mid", 1, "e"}, {"string_mid", 0, "h"}, {"string_mid", 4, "o"}, {"string_mid", 5, ""},
        {"string_mid", 6, nullptr}, {"string_mid", -1, nullptr},
    };
    for (const auto &c : cases) {
        h.sp = h.sp_top;
        // The destination starts as an empty string, so a refused cut can be told by its still
        // being empty; with 10 more bytes it holds "hello" and its terminator.
        S8 source = put("hello"), dest = put("", 10);
        bool ok = call(c.name, {source, dest, c.n});
        if (c.text == nullptr) {
            EXPECT_FALSE(ok) << c.name << " " << c.n;
            EXPECT_EQ(h.out, std::string(c.name) + ": ERROR: source array overflow!\n");
            EXPECT_EQ(text(dest), "");
        } else {
            ASSERT_TRUE(ok) << c.name << " " << c.n << h.out;
            EXPECT_EQ(text(dest), c.text) << c.name << " " << c.n;
            EXPECT_EQ(h.depth(), 0u);
        }
        EXPECT_EQ(text(source), "hello");
    }
}

TEST_F(StringModule, CuttingAnOverlongSourceFails)
{
    // One character over max_string_len. The measured length of such a string is 0, so even a
    // count of 3 lies above it and the range test fails.
    S8 source = put(std::string(513, 'x')), dest = put("", 600);
    for (const char *name : {"string_left", "string_right"}) {
        h.sp = h.sp_top;
        EXPECT_FALSE(call(name, {source, dest, 3}));
        EXPECT_EQ(h.out, std::string(name) + ": ERROR: source array overflow!\n");
    }
}

TEST_F(StringModule, LeftIntoItsOwnSource)
{
    // Source and destination overlap here, which copy_part allows by using memmove. For "world"
    // the three bytes from offset 2 move to offset 0 and the terminator lands at offset 3.
    S8 s = put("hello");
    ASSERT_TRUE(call("string_left", {s, s, 2}));
    EXPECT_EQ(text(s), "he");
    S8 r = put("world");
    ASSERT_TRUE(call("string_right", {r, r, 3}));
    EXPECT_EQ(text(r), "rld");
}

TEST_F(StringModule, StringToStringPutsOneCharacter)
{
    struct { S8 position; const char *text; } cases[] = {{0, "Xello"}, {4, "hellX"}, {2, "heXlo"}};
    for (const auto &c : cases) {
        S8 dest = put("hello");
        ASSERT_TRUE(call("string_to_string", {put("XYZ"), dest, c.position}));
        EXPECT_EQ(text(dest), c.text);
    }
    // At the length the terminator is replaced; the byte after it stays.
    S8 dest = put("hello", 2);
    ASSERT_TRUE(call("string_to_string", {put("X"), dest, 5}));
    EXPECT_EQ(byte(dest + 5), 'X');
    EXPECT_EQ(byte(dest + 6), 'Z');
    // Position 5, the length of "hello", was still accepted above; 6 is the first one refused.
    for (S8 position : {6, -1}) {
        h.sp = h.sp_top;
        S8 d = put("hello");
        EXPECT_FALSE(call("string_to_string", {put("X"), d, position}));
        EXPECT_EQ(h.out, "string_to_string: ERROR: source array overflow!\n");
        EXPECT_EQ(text(d), "hello");
    }
}

} // namespace
