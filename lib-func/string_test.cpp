/*
 * Checks the bounded text helpers at their length limit, with start positions inside and outside
 * the text, and on strings that must stay unchanged.
 */
#include "lib-func/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
const U1 *u(const char *s) { return reinterpret_cast<const U1 *>(s); }
}

TEST(StrlenSafe, CountsUpToTheLimit)
{
    std::string s512(512, 'x'), s513(513, 'x');
    EXPECT_EQ(strlen_safe(u(s512.c_str()), 512), 512);
    // One character too many gives 0, the same result as the empty string.
    EXPECT_EQ(strlen_safe(u(s513.c_str()), 512), 0);
    EXPECT_EQ(strlen_safe(u(""), 512), 0);
}

TEST(Searchstr, FindsFromStart)
{
    EXPECT_EQ(searchstr(u("hello world"), u("world"), 0, 0, 0), 6);
    EXPECT_EQ(searchstr(u("hello world"), u("xyz"), 0, 0, 0), -1);
    EXPECT_EQ(searchstr(u("hello world"), u("world"), 2, 0, 0), 4);
    EXPECT_EQ(searchstr(u("hello world"), u("hello"), -3, 0, 0), 0);
    // A start beyond the end is refused before the search.
    EXPECT_EQ(searchstr(u("ab"), u("b"), 5, 0, 0), -1);
}

TEST(Convtabs, TabsBecomeBlanks)
{
    U1 s[] = "\ta\t";
    convtabs(s);
    EXPECT_STREQ(reinterpret_cast<char *>(s), " a ");
}

TEST(StripEndCommas, CutsTrailingCommaBlank)
{
    U1 a[] = "a, b, \n";
    EXPECT_EQ(strip_end_commas(a), 1);
    EXPECT_STREQ(reinterpret_cast<char *>(a), "a, b");
    U1 b[] = "@a, b, \n";
    EXPECT_EQ(strip_end_commas(b), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(b), "@a, b, \n");
    // With only two characters there is none after the blank, so nothing is cut, yet the result is
    // still 1.
    U1 c[] = ", ";
    EXPECT_EQ(strip_end_commas(c), 1);
    EXPECT_STREQ(reinterpret_cast<char *>(c), ", ");
}
