/*
 * Feeds strings to fgets_uni through in-memory streams and compares the pieces it returns until
 * end of file.
 */
#include "lib-func/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> read_lines(const std::string &text, S8 len)
{
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    std::vector<std::string> lines;
    std::vector<U1> buf(static_cast<size_t>(len));
    while (fgets_uni(buf.data(), len, f)) lines.emplace_back(reinterpret_cast<char *>(buf.data()));
    fclose(f);
    return lines;
}
} // namespace

TEST(FgetsUni, EveryLineEndBecomesOneLineFeed)
{
    using v = std::vector<std::string>;
    EXPECT_EQ(read_lines("a\nb\rc\r\nd\n\re", 512), (v{"a\n", "b\n", "c\n", "d\n", "e"}));
    // Two equal characters are two line ends; only a mixed pair counts as one.
    EXPECT_EQ(read_lines("\n\n", 512), (v{"\n", "\n"}));
    EXPECT_EQ(read_lines("", 512), v{});
}

TEST(FgetsUni, LongLinesComeInPieces)
{
    using v = std::vector<std::string>;
    EXPECT_EQ(read_lines("abcdefg\n", 5), (v{"abc", "def", "g\n"}));
    // A length of 5 leaves room for 3 characters, so the line feed comes alone in a second piece.
    EXPECT_EQ(read_lines("abc\n", 5), (v{"abc", "\n"}));
}
