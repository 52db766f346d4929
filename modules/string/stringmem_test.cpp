/*
 * Checks reading separated fields out of string memory and searching it for a pattern. The reader
 * returns the position where it stopped, which a caller uses to find the next field; the search
 * returns the position of the first match or -1. Both are tried at their limits of size, end and
 * pattern length.
 */
#include "modules/string/string_test_fixture.h"

namespace {

TEST_F(StringModule, StringmemReadsFieldByField)
{
    S8 memory = put("ab,cd");
    // The position returned is that of the separator, not the one after it: reading "ab,cd" from 0
    // gives 2, and reading again from 2 gives an empty field and 2, so the caller has to go on at
    // 3. The separator is compared as a whole number, so ',' + 256 and -1 match no byte. With size
    // 2 one character fits and the position is 1.
    struct { S8 start, end, size, separator; const char *text; S8 next; } cases[] = {
        {0, 5, 10, ',', "ab", 2}, {3, 5, 10, ',', "cd", 5}, {2, 5, 10, ',', "", 2},
        {0, 5, 2, ',', "a", 1}, {0, 5, 10, ',' + 256, "ab,cd", 5}, {0, 5, 10, -1, "ab,cd", 5},
        {1, 4, 10, 'x', "b,c", 4}, {4, 4, 10, ',', "", 4}, {0, 5, 1, ',', "", 0}};
    for (const auto &c : cases) {
        S8 dest = buffer(12);
        ASSERT_TRUE(call("stringmem_to_string", {memory, dest, c.start, c.end, c.size, c.separator}));
        EXPECT_EQ(h.pop_int(), c.next) << c.start << " " << c.size;
        EXPECT_EQ(text(dest), c.text);
        // The destination is cleared over its full size, not just terminated.
        for (S8 k = static_cast<S8>(std::string(c.text).size()); k < c.size; k++) EXPECT_EQ(byte(dest + k), 0);
        EXPECT_EQ(byte(dest + c.size), 'Z');
        EXPECT_EQ(h.depth(), 0u);
    }
}

TEST_F(StringModule, StringmemNeedsRoomForTheTerminator)
{
    for (S8 size : {0, -5}) {
        h.sp = h.sp_top;
        S8 dest = buffer(4);
        EXPECT_FALSE(call("stringmem_to_string", {put("ab"), dest, 0, 2, size, ','}));
        EXPECT_EQ(h.out, "stringmem_to_string: ERROR: destination array overflow!\n");
        EXPECT_EQ(byte(dest), 'Z');
    }
}

TEST_F(StringModule, StringmemSearch)
{
    // A match must lie wholly before end: "aab" at position 1 of "aaab" needs 1 + 3 = 4 bytes, so
    // it is found with end 4 but not with 3.
    struct { const char *memory, *pattern; S8 end, pos; } cases[] = {
        {"aaab", "aab", 4, 1}, {"aaab", "aab", 3, -1}, {"aaab", "ab", 4, 2}, {"aaab", "x", 4, -1},
        {"abc", "abc", 3, 0}, {"abc", "a", 0, -1}, {"abc", "a", -3, -1}};
    for (const auto &c : cases) {
        // The function pops the third and fifth arguments but ignores them; 99 stands in both
        // places.
        ASSERT_TRUE(call("stringmem_search_string", {put(c.memory), put(c.pattern), 99, c.end, 99}));
        EXPECT_EQ(h.pop_int(), c.pos) << c.memory << " / " << c.pattern << " end " << c.end;
        EXPECT_EQ(h.out, c.pos < 0 ? std::string() : "stringmem_search_string: found string at pos: " + std::to_string(c.pos) + "\n");
        EXPECT_EQ(h.depth(), 0u);
    }
}

TEST_F(StringModule, StringmemSearchPatternIsLimitedTo256)
{
    std::string text(300, 'q');
    ASSERT_TRUE(call("stringmem_search_string", {put(text), put(std::string(256, 'q')), 0, 300, 0}));
    EXPECT_EQ(h.pop_int(), 0);
    EXPECT_FALSE(call("stringmem_search_string", {put(text), put(std::string(257, 'q')), 0, 300, 0}));
    EXPECT_EQ(h.out, "stringmem_search_string: ERROR: source string overflow!\n");
}

} // namespace
