#include "format/debug_symbols.h"

#include "format/data_types.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
// Labels out of order, two at one position; variables out of order, an empty
// one sharing an address with a full one, a gap, one whose size overflows.
debug_symbols sample()
{
    debug_info info;
    info.source = "prog.w5asm";
    info.lines = {{16, 3}, {20, 4}, {40, 9}};
    info.labels = {{":loop", 40, 8}, {":main", 16, 2}, {":again", 40, 7}, {"plain", 60, 12}};
    info.variables = {{"words", WORD, 4, 8, 1},        // 8..15
                      {"empty", BYTE, 0, 0, 2},
                      {"bytes", BYTE, 8, 0, 3},        // 0..7
                      {"after", QUADWORD, 1, 24, 4},   // 24..31, after a gap
                      {"odd", 99, 2, 32, 5},           // unknown type: bytes, 32..33
                      {"huge", QUADWORD, INT64_MAX, 100, 6}};
    return make_debug_symbols(std::move(info));
}

const char *name_of(const debug_label *l) { return l != nullptr ? l->name.c_str() : "-"; }
const char *name_of(const debug_variable *v) { return v != nullptr ? v->name.c_str() : "-"; }
} // namespace

TEST(DebugSymbols, LabelsAtAndContainingPositions)
{
    debug_symbols s = sample();
    struct { S8 position; const char *at, *containing; } cases[] = {
        {0, "-", "-"},           {16, ":main", ":main"},  {39, "-", ":main"},
        {40, ":loop", ":loop"},  {41, "-", ":loop"},      {60, "plain", "plain"},
        {INT64_MAX, "-", "plain"}, {INT64_MIN, "-", "-"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(name_of(label_at(s, c.position)), c.at) << c.position;
        EXPECT_STREQ(name_of(label_containing(s, c.position)), c.containing) << c.position;
    }
    EXPECT_STREQ(name_of(find_label(s, "again")), ":again");
    EXPECT_STREQ(name_of(find_label(s, ":again")), ":again");
    EXPECT_STREQ(name_of(find_label(s, ":plain")), "plain");
    EXPECT_STREQ(name_of(find_label(s, "nothing")), "-");
    EXPECT_STREQ(bare_label_name(*find_label(s, "loop")), "loop");
    EXPECT_STREQ(bare_label_name(*find_label(s, "plain")), "plain");
}

TEST(DebugSymbols, VariableStartingAtIsNotVariableContaining)
{
    debug_symbols s = sample();
    struct { S8 address; const char *starting, *containing; } cases[] = {
        {0, "empty", "bytes"},  {7, "-", "bytes"},     {8, "words", "words"}, {15, "-", "words"},
        {16, "-", "-"},         {24, "after", "after"}, {33, "-", "odd"},      {34, "-", "-"},
        {-1, "-", "-"},         {100, "huge", "huge"},  {INT64_MAX - 1, "-", "huge"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(name_of(variable_starting_at(s, c.address)), c.starting) << c.address;
        EXPECT_STREQ(name_of(variable_containing(s, c.address)), c.containing) << c.address;
    }
    EXPECT_STREQ(name_of(find_variable(s, "after")), "after");
    EXPECT_STREQ(name_of(find_variable(s, "none")), "-");
    EXPECT_EQ(variable_size(*find_variable(s, "words")), 8);
    EXPECT_EQ(variable_size(*find_variable(s, "odd")), 2);
    EXPECT_EQ(variable_size(*find_variable(s, "huge")), INT64_MAX);
}

TEST(DebugSymbols, SourceLinesAndAnEmptyTable)
{
    debug_symbols s = sample();
    EXPECT_EQ(source_line_of(s, 20), 4);
    EXPECT_EQ(source_line_of(s, 21), 0);
    debug_symbols none = make_debug_symbols(debug_info{});
    EXPECT_EQ(label_containing(none, 16), nullptr);
    EXPECT_EQ(variable_containing(none, 0), nullptr);
    EXPECT_EQ(source_line_of(none, 16), 0);
}
