/*
 * Runs the number-to-text functions on 'Z'-filled buffers and checks the text, the first byte past
 * the given size and an empty stack afterwards. Integer and hex cases share one helper, while
 * doubles need a loop of their own because their value is pushed as a double before the integers.
 * Sizes that leave no room must fail without touching the buffer.
 */
#include "modules/string/string_test_fixture.h"

#include <climits>
#include <cmath>

namespace {

struct conversion_case {
    S8 value;
    S8 size;
    const char *text;
};

// Runs an integer conversion and checks the text and that nothing was written
// past size bytes.
void expect_conversions(StringModule &t, const char *name, std::initializer_list<conversion_case> cases)
{
    for (const auto &c : cases) {
        // 32 bytes exceed the largest size in the cases, 30, so the byte at dest + size still lies
        // in the 'Z' filling.
        S8 dest = t.buffer(32);
        ASSERT_TRUE(t.call(name, {c.value, dest, c.size})) << name << " " << c.value;
        EXPECT_EQ(t.text(dest), c.text) << name << " " << c.value << " size " << c.size;
        EXPECT_EQ(t.byte(dest + c.size), 'Z');
        EXPECT_EQ(t.h.depth(), 0u);
    }
}

TEST_F(StringModule, Int64ToString)
{
    // LLONG_MIN takes 20 characters and fits exactly in 21 bytes. Cutting is no failure: 12345 in
    // 3 bytes leaves "12" and the terminator.
    expect_conversions(*this, "string_int64_to_string",
        {{1234, 20, "1234"}, {-42, 20, "-42"}, {LLONG_MIN, 21, "-9223372036854775808"},
         {LLONG_MAX, 30, "9223372036854775807"}, {12345, 3, "12"}, {7, 1, ""}});
}

TEST_F(StringModule, ByteToHexstring)
{
    // Only the low byte counts: 0x1ab gives "ab" and -1 gives "ff".
    expect_conversions(*this, "string_byte_to_hexstring",
        {{255, 3, "ff"}, {10, 3, "0a"}, {0x1ab, 3, "ab"}, {-1, 3, "ff"}, {0, 3, "00"}, {255, 2, "f"}});
}

TEST_F(StringModule, DoubleToString)
{
    struct { F8 value; S8 size; const char *text; } cases[] = {
        {2.5, 20, "2.5000000000"}, {-0.125, 20, "-0.1250000000"}, {1.0 / 3, 20, "0.3333333333"},
        {2.5, 5, "2.50"}, {INFINITY, 20, "inf"}};
    for (const auto &c : cases) {
        S8 dest = buffer(32);
        // The double goes below the two integers, since the function pops size and destination
        // before it.
        h.push_double(c.value);
        ASSERT_TRUE(call("string_double_to_string", {dest, c.size}));
        EXPECT_EQ(text(dest), c.text);
        EXPECT_EQ(byte(dest + c.size), 'Z');
        EXPECT_EQ(h.depth(), 0u);
    }
}

TEST_F(StringModule, ConversionWithoutRoomFails)
{
    for (const char *name : {"string_int64_to_string", "string_byte_to_hexstring", "string_double_to_string"}) {
        for (S8 size : {0, -1}) {
            // A failed call leaves its arguments on the stack, so each round starts from an empty
            // one.
            h.sp = h.sp_top;
            S8 dest = buffer(4);
            EXPECT_FALSE(call(name, {5, dest, size}));
            EXPECT_EQ(h.out, std::string(name) + ": ERROR: conversion failed!\n");
            EXPECT_EQ(byte(dest), 'Z');
        }
    }
}

TEST_F(StringModule, BytenumToString)
{
    struct { S8 value; const char *text; } cases[] = {{65, "A"}, {0x141, "A"}, {0, ""}, {-1, "\xff"}};
    for (const auto &c : cases) {
        S8 dest = buffer(4);
        ASSERT_TRUE(call("string_bytenum_to_string", {c.value, dest}));
        EXPECT_EQ(text(dest), c.text);
        EXPECT_EQ(byte(dest + 2), 'Z');
    }
}

} // namespace
