#include "build-tool/kiln_project_test_support.h"

#include <gtest/gtest.h>

namespace {
TEST(KilnmakeCommandLine, ArgumentForms)
{
    struct cli_case {
        std::vector<std::string> args;
        std::string head;  // output up to the makefile's report
        std::string name;  // target named by the makefile that was read
        int status;
    };
    const cli_case cases[] = {
        {{}, "kilnmake V1.0.2\nDEBUG: ac: 1\n", "main", 0},
        {{"force"}, "kilnmake V1.0.2\nDEBUG: ac: 2\nDEBUG: av[1]: 'force'\nFORCE FULL BUILD!\n", "main", 0},
        {{"other.txt"}, "kilnmake V1.0.2\nDEBUG: ac: 2\nDEBUG: av[1]: 'other.txt'\n", "other", 0},
        {{"other.txt", "force"}, "kilnmake V1.0.2\nDEBUG: ac: 3\nFORCE FULL BUILD!\n", "other", 0},
        {{"other.txt", "fast"}, "kilnmake V1.0.2\nDEBUG: ac: 3\nkilnmake <makefile> <force>\n", "", 1},
        {{"a", "b", "force"}, "kilnmake V1.0.2\nDEBUG: ac: 4\nkilnmake <makefile> <force>\n", "", 1},
        {{"missing.txt"}, "kilnmake V1.0.2\nDEBUG: ac: 2\nDEBUG: av[1]: 'missing.txt'\n"
                          "ERROR: can't open makefile: 'missing.txt'\n", "", 1},
    };
    kiln_project p;
    p.write("kilnmake.txt", "[executable name = main]\nccompiler = true\n");
    p.write("other.txt", "[executable name = other]\nccompiler = true\n");
    for (const cli_case &c : cases) {
        run_result r = p.run(c.args);
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << label;
        std::string expected = c.head;
        if (!c.name.empty()) {
            expected += "name = '" + c.name + "'\nccompiler = 'true'\n'true -o " + c.name + " '\nbuild: successfull\n";
        }
        EXPECT_EQ(r.out, expected) << label;
    }
}

TEST(KilnmakeCommandLine, NoMakefileInDirectory)
{
    kiln_project p;
    run_result r = p.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "kilnmake V1.0.2\nDEBUG: ac: 1\nERROR: can't open makefile: 'kilnmake.txt'\n");
}

TEST(KilnmakeMakefile, SyntaxErrors)
{
    struct error_case {
        std::string makefile;
        std::string message;
    };
    std::vector<error_case> cases = {
        {"[executable name = prog\n", "syntax ERROR no block close found!\n"},
        {"[executable] name = prog\n", "syntax ERROR block close not at end of line!\n"},
        {"[executable library]\n", "syntax ERROR: type must be one of executable OR library!\n"},
        {"[library]\n[executable]\n", "syntax ERROR: type must be one of executable OR library!\n"},
        {"[executable]\n[library]\n", "syntax ERROR: type must be one of executable OR library!\n"},
        {"[static shared]\n", "syntax ERROR: buildtype must be one of static OR shared!\n"},
        {"[shared]\n[static]\n", "syntax ERROR: buildtype must be one of static OR shared!\n"},
        {"[executable name prog]\n", "syntax ERROR: no assign found for name!\n"},
        {"sources \"a.c\"\n", "syntax ERROR: no assign found for sources!\n"},
        {"includes \"inc\"\n", "syntax ERROR: no assign found for includes!\n"},
        {"objects \"x.o\"\n", "syntax ERROR: no assign found for objects!\n"},
        {"sources = \"a.c\",\n", "syntax ERROR: can't get assign string!\n"},
        {"cflags = -O2\n", "syntax ERROR: can't get assign string!\n"},
        {"lflags = \"-lm\n", "syntax ERROR: can't get assign string!\n"},
        {"ccompiler = $KILN_UNSET_TOOL\n", "ERROR: C compiler env variable not found: ''KILN_UNSET_TOOL'\n"},
        {"c++compiler = $KILN_UNSET_TOOL\n", "ERROR: c++ compiler env variable not found: ''KILN_UNSET_TOOL'\n"},
        {"archiver = $KILN_UNSET_TOOL\n", "ERROR: archiver env variable not found: ''KILN_UNSET_TOOL'\n"},
    };
    for (const char *key : {"cflags", "c++flags", "ccompiler", "c++compiler", "archiver", "aflags", "lflags"}) {
        cases.push_back({std::string(key) + " \"x\"\n",
                         std::string("syntax ERROR: no assign found for ") + key + "!\n"});
    }
    kiln_project p;
    for (const error_case &c : cases) {
        // The line after the faulty one must not be read.
        p.write("kilnmake.txt", c.makefile + "aflags = never\n");
        run_result r = p.run();
        EXPECT_EQ(r.status, 1) << c.makefile;
        std::string tail = c.message + "ERROR parsing makefile 'kilnmake.txt'\n";
        ASSERT_GE(r.out.size(), tail.size()) << c.makefile;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.makefile << r.out;
        EXPECT_EQ(count_of(r.out, "never"), 0) << c.makefile;
    }
}

TEST(KilnmakeMakefile, CrLfLinesAndTabs)
{
    kiln_project p;
    p.write("kilnmake.txt", "[executable name = prog]\r\nsources =\t\"a.c\",\t\"b.c\"\r\nccompiler\t= true\r\n"
                            "objects = \"x.o\"," + std::string(600, ' ') + "\t\"y.o\"\n");
    run_result r = p.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "source: 'a.c'\nsource: 'b.c'\n"), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "'true -o prog a.o b.o x.o y.o'\n"), 1) << r.out;
}

TEST(KilnmakeMakefile, LongValuesReachTheCommandsWhole)
{
    const std::string define = "-DLONG=" + std::string(3900, 'x');
    const std::string dir(200, 'd');
    std::string includes = "includes = \"" + dir + "0\"";
    std::string expected = "'true";
    for (int i = 0; i < 20; i++) {
        if (i > 0) includes += "\n\"" + dir + std::to_string(i) + "\"";
        expected += " -I" + dir + std::to_string(i) + " ";
    }
    expected += " " + define + " -c -o a.o a.c'\n";
    kiln_project p;
    p.write("kilnmake.txt", "[executable name = prog]\nsources = \"a.c\"\n" + includes + "\nccompiler = true\n"
                            "cflags = \"" + define + "\"\n");
    run_result r = p.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, expected), 1) << r.out.substr(0, 300);
}
} // namespace
