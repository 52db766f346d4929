// Every string function keeps its reads and writes inside data memory.
#include "modules/string/string_test_fixture.h"

#include <functional>
#include <vector>

namespace {

// Each row hands one function a range that starts outside data memory or runs past its end. The
// call must fail with the range message on the error stream and nothing on standard output.
TEST_F(StringModule, RangesOutsideDataMemoryEndTheCpu)
{
    const S8 size = static_cast<S8>(h.data.size());
    const S8 end = size - 1; // the last byte, above the stack: pushes leave it alone
    h.data[end] = 'e';       // a string there runs off the end of data memory
    const S8 s = put("hello");
    const S8 out = buffer(64);
    const S8 far = size + 1000;
    setenv("W5_RANGE_TEST", "value", 1);
    const S8 variable = put("W5_RANGE_TEST");
    struct row {
        const char *function;
        // A function instead of a list of integers, because the row for string_double_to_string
        // has to push a double first.
        std::function<void()> push;
    };
    auto ints = [this](std::initializer_list<S8> list) {
        // The values are copied into a vector, since the array behind an initializer_list is gone
        // by the time the row is run.
        return [this, values = std::vector<S8>(list)] {
            for (S8 v : values) h.push_int(v);
        };
    };
    // The whole range is checked, not just the bytes the result would fill: "7" needs two bytes,
    // but a size of 8 at end - 3 fails because only four bytes remain there. Likewise string_left
    // with 3 characters needs four bytes at end - 1, where there are two.
    for (const row &r : {
             row{"string_len", ints({end})},
             row{"string_len", ints({far})},
             row{"string_len", ints({-1})},
             row{"string_copy", ints({out, end})},
             row{"string_copy", ints({end - 2, s})},
             row{"string_cat", ints({s, end})},
             row{"string_cat", ints({end, s})},
             row{"string_compare", ints({s, end})},
             row{"string_search", ints({end, s})},
             row{"string_regex", ints({s, end})},
             row{"string_int64_to_string", ints({7, far, 8})},
             row{"string_int64_to_string", ints({7, end - 3, 8})},
             row{"string_double_to_string", [&] { h.push_double(2.5); h.push_int(end); h.push_int(20); }},
             row{"string_byte_to_hexstring", ints({10, end, 3})},
             row{"string_bytenum_to_string", ints({65, end})},
             row{"string_left", ints({s, end - 1, 3})},
             row{"string_right", ints({end, out, 1})},
             row{"string_mid", ints({s, end, 1})},
             row{"string_to_string", ints({s, end, 0})},
             row{"string_to_string", ints({far, out, 0})},
             row{"string_string_to_array", ints({s, end - 8, 1, 8, 100})},
             row{"string_array_to_string", ints({end, out, 0, 8, 8})},
             row{"stringmem_to_string", ints({s, end, 0, 5, 8, 44})},
             row{"stringmem_to_string", ints({end - 3, out, 0, 10, 8, 44})},
             row{"stringmem_search_string", ints({end - 3, s, 0, 10, 0})},
             row{"get_env", ints({variable, end})},
             row{"set_env", ints({end, s})},
         }) {
        r.push();
        EXPECT_FALSE(h.call(r.function)) << r.function;
        EXPECT_EQ(h.out, "") << r.function;
        // Searching backwards from position 0 can match only at the start, so the message must
        // begin with the function's name.
        EXPECT_EQ(h.err.rfind(std::string(r.function) + ": ERROR: data memory access out of range: ", 0), 0u)
            << r.function << ": " << h.err;
        // The failed call left its arguments in place; the next row needs an empty stack.
        h.sp = h.sp_top;
        EXPECT_EQ(h.data[end], 'e') << r.function;
    }
}

TEST_F(StringModule, RangesUpToTheEndOfDataMemoryAreFine)
{
    const S8 end = static_cast<S8>(h.data.size()) - 1;
    // Turns the last byte into an empty string whose terminator is the final byte of data memory.
    h.data[end] = 0;
    const S8 s = put("hello");
    ASSERT_TRUE(call("string_len", {end}));
    EXPECT_EQ(h.pop_int(), 0);
    ASSERT_TRUE(call("string_cat", {put(""), end}));
    // The field reader stops at its end; the search reads up to it.
    ASSERT_TRUE(call("stringmem_to_string", {s, buffer(8), 0, 5, 8, 44}));
    // "hello" has no comma, so reading stops at the end position, 5.
    EXPECT_EQ(h.pop_int(), 5);
    // Six bytes from end - 5 reach exactly to the last byte. The position found is not checked,
    // since the bytes before end belong to the stack area.
    ASSERT_TRUE(call("stringmem_search_string", {end - 5, s + 4, 0, 6, 0}));
    EXPECT_EQ(h.err, "");
}

} // namespace
