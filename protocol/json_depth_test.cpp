#include "protocol/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonDepth, CountsTheBracketsOutsideStrings)
{
    const std::string deep = std::string(64, '[') + std::string(64, ']');
    const struct {
        std::string text;
        bool within;
    } cases[] = {
        {"{}", true},
        {"{\"a\":[1,{\"b\":[]}]}", true},
        {deep, true},
        {"[" + deep + "]", false},
        {"[{" + std::string(70, '[') + "\"", false},                        // unclosed: counted as it opens
        {"[\"" + std::string(100, '[') + "\"]", true},                     // brackets in a string
        {"[\"\\\"" + std::string(100, '{') + "\"]", true},                 // after an escaped quote, still in the string
        {"[\"\\\\\"" + std::string(100, '{') + "]", false},                // an escaped backslash ends the string
        {std::string(100, ']') + "[1]", true},                              // stray closers do not go below 0
    };
    for (const auto &c : cases) EXPECT_EQ(json_nesting_within(c.text), c.within) << c.text;
}

} // namespace
