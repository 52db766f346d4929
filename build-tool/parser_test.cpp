/*
 * Feeds small makefiles to parse_line and compares the globals it fills with the expected values.
 * The helper parse resets the state before its lines, so one call can't affect the next, and the
 * checks after it see only that call's result. The helper sources turns the used slots into a
 * vector, which lets a whole list be compared at once.
 */
#include "build-tool/makefile_data.h"
#include "build-tool/parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {
// Parses lines in order with a fresh state; returns the first failing result.
S2 parse(const std::vector<std::string> &lines)
{
    init_parser_state();
    testing::internal::CaptureStdout();
    S2 result = 0;
    for (const std::string &line : lines) {
        result = parse_line(line);
        // Stopping here keeps a later good line from overwriting the failing result.
        if (result != 0) break;
    }
    testing::internal::GetCapturedStdout();
    return result;
}

std::vector<std::string> sources()
{
    // sources_ind is the last used slot, so one past it ends the range; at -1 both pointers are
    // equal and the vector is empty.
    return {parsed_line.sources, parsed_line.sources + (parsed_line.sources_ind + 1)};
}

TEST(Parser, ExecutableMakefile)
{
    ASSERT_EQ(parse({"[executable name = prog]", "sources = \"main.c\", \"util.c\"", "ccompiler = cc",
                     "cflags = \"-O2 -Wall\"", "lflags = \"-lm\"", "archiver = ar", "aflags = rcs",
                     "c++compiler = g++", "c++flags = \"-std=c++20\""}),
              0);
    EXPECT_EQ(parsed_line.target_type, 1);
    EXPECT_EQ(parsed_line.build_type, 0);
    EXPECT_EQ(parsed_line.target_name, "prog");
    EXPECT_EQ(sources(), (std::vector<std::string>{"main.c", "util.c"}));
    EXPECT_EQ(comp.ccompiler, "cc");
    EXPECT_EQ(comp.cxxcompiler, "g++");
    EXPECT_EQ(comp.archiver, "ar");
    // The values of cflags, c++flags and lflags are stored with a space in front, while aflags is
    // stored without one.
    EXPECT_EQ(parsed_line.cflags, " -O2 -Wall");
    EXPECT_EQ(parsed_line.cxxflags, " -std=c++20");
    EXPECT_EQ(parsed_line.lflags, " -lm");
    EXPECT_EQ(parsed_line.aflags, "rcs");
    EXPECT_EQ(parsed_line.strip_flag, 0);
}

TEST(Parser, ListsContinueUntilEmptyItemOrAssignment)
{
    struct list_case {
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    };
    // The empty line, the blank line, the trailing comma and the assignment each close the list,
    // so "e.c" is dropped in those cases. The commented line opens no list at all.
    const list_case cases[] = {
        {{"sources = \"a.c\", \"b.c\"", "\"c.c\", \"d.c\"", "", "\"e.c\""}, {"a.c", "b.c", "c.c", "d.c"}},
        {{"sources = \"a.c\"", "   ", "\"e.c\""}, {"a.c"}},
        {{"sources = \"a.c\"", "\"b.c\",", "\"e.c\""}, {"a.c", "b.c"}},
        {{"sources = \"a.c\"", "ccompiler = cc", "\"e.c\""}, {"a.c"}},
        {{"# sources = \"a.c\""}, {}},
    };
    for (const list_case &c : cases) {
        ASSERT_EQ(parse(c.lines), 0) << c.lines[0];
        EXPECT_EQ(sources(), c.expected) << c.lines[0];
    }
}

TEST(Parser, IncludesAndObjectsLists)
{
    // The '=' on the objects line closes the includes list, so the bare "y.o" after it goes to
    // objects alone.
    ASSERT_EQ(parse({"includes = \"include\", \"src/include\"", "objects = \"x.o\"", "\"y.o\""}), 0);
    ASSERT_EQ(parsed_line.includes_ind, 1);
    EXPECT_EQ(parsed_line.includes[1], "src/include");
    ASSERT_EQ(parsed_line.objects_ind, 1);
    EXPECT_EQ(parsed_line.objects[1], "y.o");
}

TEST(Parser, ItemsBeyondTheLastSlotReplaceIt)
{
    std::vector<std::string> lines{"sources = \"s0.c\""};
    // One item per line makes 101 items, s0.c to s100.c. The last finds the index at 99 already
    // and replaces s99.c there.
    for (int i = 1; i <= 100; i++) lines.push_back("\"s" + std::to_string(i) + ".c\"");
    lines.push_back("");
    ASSERT_EQ(parse(lines), 0);
    ASSERT_EQ(parsed_line.sources_ind, 99);
    EXPECT_EQ(parsed_line.sources[98], "s98.c");
    EXPECT_EQ(parsed_line.sources[99], "s100.c");
}

TEST(Parser, KeysAnywhereInTheLine)
{
    // The strip key is searched in the whole line, so a source name that contains it sets the
    // flag.
    ASSERT_EQ(parse({"sources = \"strip_me.c\""}), 0);
    EXPECT_EQ(parsed_line.strip_flag, 1);
    // A block line returns from parse_line before the strip search, so the same word in a target
    // name leaves the flag at 0.
    ASSERT_EQ(parse({"[executable name = strip]"}), 0);
    EXPECT_EQ(parsed_line.strip_flag, 0);
    // The type and the name may stand in separate block lines, each adding its part to
    // parsed_line.
    ASSERT_EQ(parse({"[library static]", "[name = lib.a]"}), 0);
    EXPECT_EQ(parsed_line.target_type, 2);
    EXPECT_EQ(parsed_line.build_type, 1);
    EXPECT_EQ(parsed_line.target_name, "lib.a");
    // A comma inside a quoted single value is dropped, which turns c,c into cc.
    ASSERT_EQ(parse({"ccompiler = \"c,c\""}), 0);
    EXPECT_EQ(comp.ccompiler, "cc");
}

TEST(Parser, EnvironmentReferences)
{
    setenv("KILN_TEST_TOOL", "gcc -m64", 1);
    // The three tool keys take the variable's value, blank included, while aflags keeps the
    // reference as written.
    ASSERT_EQ(parse({"ccompiler = $KILN_TEST_TOOL", "c++compiler = $KILN_TEST_TOOL", "archiver = $KILN_TEST_TOOL",
                     "aflags = $KILN_TEST_TOOL"}),
              0);
    EXPECT_EQ(comp.ccompiler, "gcc -m64");
    EXPECT_EQ(comp.cxxcompiler, "gcc -m64");
    EXPECT_EQ(comp.archiver, "gcc -m64");
    EXPECT_EQ(parsed_line.aflags, "$KILN_TEST_TOOL");
    unsetenv("KILN_TEST_TOOL");
}
} // namespace
