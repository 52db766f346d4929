#include "lsp/document.h"

#include <gtest/gtest.h>

namespace {

document of(const std::string &text)
{
    document d;
    set_text(d, text);
    return d;
}

TEST(LspDocument, LinesEndInLfCrLfOrCr)
{
    const document d = of("a\nbb\r\nccc\rdddd");
    ASSERT_EQ(d.line_starts, (std::vector<size_t>{0, 2, 6, 10}));
    EXPECT_EQ(line_text(d, 1), "bb");
    EXPECT_EQ(line_text(d, 2), "ccc");
    EXPECT_EQ(line_text(d, 3), "dddd");
    EXPECT_EQ(line_text(d, 4), "");
    EXPECT_EQ(of("x\n").line_starts.size(), 2u);
}

// "é" is 2 bytes and 1 UTF-16 unit, "€" 3 bytes and 1 unit, "😀" 4 bytes and 2 units.
TEST(LspDocument, PositionsCountUtf16UnitsOrUtf8Bytes)
{
    const document d = of("x\n@, *, \"é€😀z\"\n");
    const struct {
        S8 character;
        size_t utf16_offset;
    } cases[] = {{0, 2}, {8, 11}, {9, 14}, {11, 18}, {12, 19}, {13, 20}, {99, 20}};
    for (const auto &c : cases) {
        EXPECT_EQ(offset_of(d, {1, c.character}, POSITIONS_UTF16), c.utf16_offset) << c.character;
        if (c.character < 99) {
            EXPECT_EQ(position_of(d, c.utf16_offset, POSITIONS_UTF16).character, c.character);
        }
    }
    // A position between the two units of a pair stands after the pair.
    EXPECT_EQ(offset_of(d, {1, 10}, POSITIONS_UTF16), 18u);
    EXPECT_EQ(offset_of(d, {1, 9}, POSITIONS_UTF8), 11u);
    EXPECT_EQ(position_of(d, 19, POSITIONS_UTF8).character, 17);
    // Past the last line, or before the first: the ends of the text.
    EXPECT_EQ(offset_of(d, {7, 0}, POSITIONS_UTF16), d.text.size());
    EXPECT_EQ(offset_of(d, {-1, 4}, POSITIONS_UTF16), 0u);
    EXPECT_EQ(offset_of(d, {0, -3}, POSITIONS_UTF16), 0u);
}

TEST(LspDocument, IncrementalChangesEditInPlace)
{
    document d = of(".code\naddi, 1, 2, 3\n.cend\n");
    // typing, deleting across lines, a range given end first, an insertion past the end
    replace_range(d, {1, 4}, {1, 4}, "x", POSITIONS_UTF16);
    EXPECT_EQ(d.text, ".code\naddix, 1, 2, 3\n.cend\n");
    replace_range(d, {0, 5}, {1, 5}, "", POSITIONS_UTF16);
    EXPECT_EQ(d.text, ".code, 1, 2, 3\n.cend\n");
    replace_range(d, {0, 14}, {0, 5}, "\nrts\n", POSITIONS_UTF16);
    EXPECT_EQ(d.text, ".code\nrts\n\n.cend\n");
    ASSERT_EQ(d.line_starts.size(), 5u);
    replace_range(d, {9, 0}, {9, 0}, "// end", POSITIONS_UTF16);
    EXPECT_EQ(d.text, ".code\nrts\n\n.cend\n// end");
    EXPECT_EQ(line_text(d, 4), "// end");
    // a replacement inside a character pair that UTF-16 counts as two units
    document e = of("😀a");
    replace_range(e, {0, 2}, {0, 3}, "b", POSITIONS_UTF16);
    EXPECT_EQ(e.text, "😀b");
}

} // namespace
