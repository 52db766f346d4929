// Calls string module functions on strings placed in a harness's data memory.
#ifndef W5_STRING_TEST_FIXTURE_H
#define W5_STRING_TEST_FIXTURE_H

#include "tests/support/module_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

struct StringModule : testing::Test {
    module_harness h{"w5string.so"};
    S8 next_free = 16;

    // Places text in data memory and returns its offset; room bytes are kept
    // free behind it (filled with 'Z' so that stray writes show).
    S8 put(const std::string &text, size_t room = 0)
    {
        S8 at = next_free;
        std::fill(h.data.begin() + at, h.data.begin() + at + static_cast<S8>(text.size() + 1 + room), 'Z');
        h.put_string(at, text);
        next_free += static_cast<S8>(text.size() + 1 + room + 16);
        return at;
    }
    // A buffer of size bytes filled with 'Z'.
    S8 buffer(size_t size)
    {
        S8 at = next_free;
        std::fill(h.data.begin() + at, h.data.begin() + at + static_cast<S8>(size), 'Z');
        next_free += static_cast<S8>(size + 16);
        return at;
    }
    // Pushes the integers in order and calls name; true when it did not fail.
    bool call(const std::string &name, std::initializer_list<S8> ints)
    {
        for (S8 v : ints) h.push_int(v);
        return h.call(name);
    }
    std::string text(S8 offset) const { return h.string_at(offset); }
    char byte(S8 offset) const { return static_cast<char>(h.data[offset]); }
};

#endif
