/*
 * Calls the two slot functions with pushed arguments and inspects memory and output afterwards.
 * Data goes from strings into slots and back, then each direction is given arguments that it must
 * refuse. Bytes still holding the fill value 'Z' show that nothing was written there. The refusal
 * loops reset the stack pointer first, so one case cannot disturb the next.
 */
#include "modules/string/string_test_fixture.h"

#include <climits>
#include <cstring>

namespace {

constexpr S8 element = 4, array_size = 12;

TEST_F(StringModule, StringsGoIntoSlotsAndBack)
{
    // One byte more than the array, so that byte 12 can show a write past its end.
    S8 array = buffer(array_size + 1);
    const char *words[] = {"abc", "", "xy"};
    for (S8 i = 0; i < 3; i++) ASSERT_TRUE(call("string_string_to_array", {put(words[i]), array, i, element, array_size}));
    EXPECT_EQ(text(array), "abc");
    EXPECT_EQ(text(array + 4), "");
    EXPECT_EQ(text(array + 8), "xy");
    // "xy" and its terminator take bytes 8 to 10; the rest of the slot is left as it was.
    EXPECT_EQ(byte(array + 11), 'Z');
    EXPECT_EQ(byte(array + 12), 'Z');
    for (S8 i = 0; i < 3; i++) {
        S8 dest = put("old", 4);
        ASSERT_TRUE(call("string_array_to_string", {array, dest, i, element, array_size}));
        EXPECT_EQ(text(dest), words[i]);
    }
    EXPECT_EQ(h.depth(), 0u);
}

TEST_F(StringModule, StringToArrayRefusals)
{
    // The slot size is judged before the slot position, so sizes 0 and -4 report the source, even
    // for an empty string. Index 3 would span bytes 12 to 16 of 12, and LLONG_MAX / 2 times 4
    // overflows.
    struct { const char *source; S8 index, element_size, array_size; const char *what; } cases[] = {
        {"abcd", 0, element, array_size, "source string overflow!"},
        {"abc", 0, 0, array_size, "source string overflow!"},
        {"", 0, -4, array_size, "source string overflow!"},
        {"abc", 3, element, array_size, "destination array overflow!"},
        {"abc", -1, element, array_size, "destination array overflow!"},
        {"abc", LLONG_MAX / 2, element, array_size, "destination array overflow!"},
        {"abc", 0, element, 3, "destination array overflow!"},
    };
    for (const auto &c : cases) {
        h.sp = h.sp_top;
        S8 array = buffer(array_size);
        EXPECT_FALSE(call("string_string_to_array", {put(c.source), array, c.index, c.element_size, c.array_size}));
        EXPECT_EQ(h.out, std::string("string_string_to_array: ERROR: ") + c.what + "\n") << c.source << " " << c.index;
        EXPECT_EQ(byte(array), 'Z');
    }
}

TEST_F(StringModule, ArrayToStringRefusals)
{
    S8 array = put("abc");
    // Slot 1 holds four characters and no terminator.
    std::memcpy(&h.data[array + 4], "wxyz", 4);
    // A terminator just behind slot 1: reading past the slot would find a valid "wxyz".
    h.data[array + 8] = 0;
    // Here the position is checked first. Slot size 0 passes that check with offset 0 and fails
    // only because it has no room for a terminator.
    struct { S8 index, element_size, array_size; const char *what; } cases[] = {
        {2, element, 8, "source array overflow!"},
        {-1, element, 8, "source array overflow!"},
        {LLONG_MAX, 2, LLONG_MAX, "source array overflow!"},
        {1, element, 8, "source string overflow!"},
        {0, 0, 8, "source string overflow!"},
    };
    for (const auto &c : cases) {
        h.sp = h.sp_top;
        S8 dest = put("keep");
        EXPECT_FALSE(call("string_array_to_string", {array, dest, c.index, c.element_size, c.array_size}));
        EXPECT_EQ(h.out, std::string("string_array_to_string: ERROR: ") + c.what + "\n") << c.index;
        EXPECT_EQ(text(dest), "keep");
    }
}

TEST_F(StringModule, SlotStringsAreLimitedTo512Characters)
{
    // Slots of 600 bytes could hold 599 characters, so the 512 limit decides here. Slot 1 ends
    // exactly at byte 1200.
    S8 array = buffer(1200);
    EXPECT_FALSE(call("string_string_to_array", {put(std::string(513, 'x')), array, 0, 600, 1200}));
    EXPECT_EQ(h.out, "string_string_to_array: ERROR: source string overflow!\n");
    h.sp = h.sp_top;
    ASSERT_TRUE(call("string_string_to_array", {put(std::string(512, 'y')), array, 1, 600, 1200}));
    S8 dest = buffer(600);
    ASSERT_TRUE(call("string_array_to_string", {array, dest, 1, 600, 1200}));
    EXPECT_EQ(text(dest), std::string(512, 'y'));
}

} // namespace
