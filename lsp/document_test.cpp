#include "lsp/document.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

// Random edits at random places of a text of multi-byte characters and
// mixed line ends, each given to replace_range as the editor's positions,
// against the same edits made on the bytes directly.
TEST(LspDocument, RandomEditsMatchEditsOfTheBytes)
{
    const std::vector<std::string> pieces = {"a", "Z", " ", ",", "é", "€", "😀", "\n", "\r\n", "\r"};
    std::mt19937 random(2027);
    const auto some_text = [&](size_t n) {
        std::string t;
        for (size_t i = 0; i < n; i++) t += pieces[random() % pieces.size()];
        return t;
    };
    // The editor's position of a byte offset, counted afresh: line ends LF,
    // CR LF and CR, characters in UTF-16 units.
    const auto position = [](const std::string &t, size_t offset) {
        text_position p;
        for (size_t i = 0; i < offset;) {
            const unsigned char b = static_cast<unsigned char>(t[i]);
            if (b == '\r' && i + 1 < t.size() && t[i + 1] == '\n') i++;
            if (b == '\n' || b == '\r') {
                p.line++;
                p.character = 0;
                i++;
                continue;
            }
            const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            p.character += n == 4 ? 2 : 1;
            i += n;
        }
        return p;
    };
    // Byte offsets where a character starts, not inside a CR LF.
    const auto boundaries = [](const std::string &t) {
        std::vector<size_t> at;
        for (size_t i = 0; i <= t.size(); i++) {
            const bool inside_sequence = i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80;
            const bool inside_crlf = i > 0 && i < t.size() && t[i - 1] == '\r' && t[i] == '\n';
            if (!inside_sequence && !inside_crlf) at.push_back(i);
        }
        return at;
    };
    std::string expected = some_text(40);
    document d;
    set_text(d, expected);
    for (int edit = 0; edit < 500; edit++) {
        const std::vector<size_t> at = boundaries(expected);
        size_t from = at[random() % at.size()], to = at[random() % at.size()];
        if (to < from) std::swap(from, to);
        const std::string with = some_text(random() % 4);
        replace_range(d, position(expected, from), position(expected, to), with, POSITIONS_UTF16);
        expected.replace(from, to - from, with);
        ASSERT_EQ(d.text, expected) << "edit " << edit;
        document fresh;
        set_text(fresh, expected);
        ASSERT_EQ(d.line_starts, fresh.line_starts) << "edit " << edit;
    }
}

} // namespace
