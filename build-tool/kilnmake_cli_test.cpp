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
        // Two words or more that are not force name several makefiles.
        {{"other.txt", "fast"}, "kilnmake V1.0.2\nDEBUG: ac: 3\nname = 'other'\nccompiler = 'true'\n"
                                "ERROR: can't open makefile: 'fast'\n", "", 1},
        {{"a", "b", "force"}, "kilnmake V1.0.2\nDEBUG: ac: 4\nFORCE FULL BUILD!\nERROR: can't open makefile: 'a'\n", "",
         1},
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
    // The folder stays without a makefile, which shows the default name in the error text.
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
    // Each makefile holds one kind of fault. The block cases also cover a second type or
    // buildtype, refused both inside one block and in a later block.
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
    // These keys share one message that differs only in the key: cflags "x" without an equals sign
    // gives "syntax ERROR: no assign found for cflags!".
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
        // This must stop the test when the output is shorter than the tail, because the unsigned
        // subtraction below would wrap and substr would throw.
        ASSERT_GE(r.out.size(), tail.size()) << c.makefile;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.makefile << r.out;
        // The word occurs only in the appended aflags line, so finding it would mean that parsing
        // went on after the fault.
        EXPECT_EQ(count_of(r.out, "never"), 0) << c.makefile;
    }
}

TEST(KilnmakeMakefile, CrLfLinesAndTabs)
{
    kiln_project p;
    // Three lines end in CR LF and the last in LF alone. Tabs stand before and after the equals
    // sign and between list items, and 600 spaces separate the two objects.
    p.write("kilnmake.txt", "[executable name = prog]\r\nsources =\t\"a.c\",\t\"b.c\"\r\nccompiler\t= true\r\n"
                            "objects = \"x.o\"," + std::string(600, ' ') + "\t\"y.o\"\n");
    run_result r = p.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "source: 'a.c'\nsource: 'b.c'\n"), 1) << r.out;
    // A carriage return kept in a value would break this match. Objects made from sources come
    // first, followed by those listed under objects, both in makefile order.
    EXPECT_EQ(count_of(r.out, "'true -o prog a.o b.o x.o y.o'\n"), 1) << r.out;
}

TEST(KilnmakeMakefile, LongValuesReachTheCommandsWhole)
{
    const std::string define = "-DLONG=" + std::string(3900, 'x');
    const std::string dir(200, 'd');
    std::string includes = "includes = \"" + dir + "0\"";
    std::string expected = "'true";
    // Every directory after the first goes on its own line, so the list grows without any long
    // line. In the command each one adds a space on both sides, hence two spaces between
    // neighbours; the whole command passes 8000 characters.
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
    // Only the start of the output is shown on failure, as the command itself is huge.
    EXPECT_EQ(count_of(r.out, expected), 1) << r.out.substr(0, 300);
}
TEST(KilnmakeMakefile, LineLongerThanTheLimitIsAnErrorWithItsNumber)
{
    struct long_case {
        std::string line;
        bool accepted;
    };
    std::string names;
    // Adds entries such as "n0.c", until the list has at least 5400 characters, well past the
    // limit.
    for (int i = 0; names.size() < 5400; i++) names.append("\"n").append(std::to_string(i)).append(".c\", ");
    // The two comment lines sit on either side of the limit: 1 + 3998 = 3999 characters are
    // refused and 1 + 3997 = 3998 are accepted.
    const long_case cases[] = {
        {"sources = " + names + "\"last.c\"", false},
        {std::string("#").append(3998, 'x'), false},
        {std::string("#").append(3997, 'x'), true},
    };
    kiln_project p;
    for (const long_case &c : cases) {
        // A line cut in two would give an empty line that closes the list.
        p.write("kilnmake.txt",
                "[executable name = prog]\nsources = \"a.c\"\n" + c.line + "\n\"b.c\"\nccompiler = true\n");
        run_result r = p.run();
        if (c.accepted) {
            EXPECT_EQ(r.status, 0) << r.out;
            // Having b.o in the link shows that a comment line between two entries leaves the
            // sources list open.
            EXPECT_EQ(count_of(r.out, "'true -o prog a.o b.o'\n"), 1) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        // The tested line is the third of the makefile, after the block and the sources line,
        // which gives the 3 in the message.
        EXPECT_EQ(r.err, "kilnmake.txt:3: error: line longer than 3998 characters\n");
        // The source before the long line has been reported already, but nothing after it may be.
        EXPECT_TRUE(r.out.ends_with("source: 'a.c'\nERROR parsing makefile 'kilnmake.txt'\n")) << r.out.substr(0, 300);
    }
}

TEST(KilnmakeOptions, InformationAndFaultyOptions)
{
    struct option_case {
        std::vector<std::string> args;
        int status;
        std::string out_start;
        std::string err;
    };
    const std::string see_help = "kilnmake: see kilnmake --help\n";
    const option_case cases[] = {
        {{"--version"}, 0, "kilnmake V1.0.2\n", ""},
        {{"--help"}, 0, "usage: kilnmake [options] [makefile ...] [force]\n", ""},
        {{"-x"}, 1, "", "kilnmake: error: unknown option '-x'\n" + see_help},
        {{"-j"}, 1, "", "kilnmake: error: -j needs a number of compiles from 1 to 256: ''\n" + see_help},
        {{"-j", "0"}, 1, "", "kilnmake: error: -j needs a number of compiles from 1 to 256: '0'\n" + see_help},
        {{"-j4x"}, 1, "", "kilnmake: error: -j needs a number of compiles from 1 to 256: '4x'\n" + see_help},
        {{"-j", "257"}, 1, "", "kilnmake: error: -j needs a number of compiles from 1 to 256: '257'\n" + see_help},
    };
    kiln_project p;
    for (const option_case &c : cases) {
        run_result r = p.run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_TRUE(r.out.starts_with(c.out_start)) << c.args[0] << r.out;
        if (c.out_start.empty()) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

TEST(KilnmakeOptions, QuietAndDoubleDash)
{
    kiln_project p;
    p.write("kilnmake.txt", "[executable name = main]\nccompiler = true\n");
    // The leading dash would make this name an option, so it can only be given after the double
    // dash.
    p.write("-odd.txt", "[executable name = odd]\nccompiler = true\n");
    run_result quiet = p.run({"-q"});
    EXPECT_EQ(quiet.status, 0);
    // With -q the version, the DEBUG lines and the makefile report are gone, and the numbered
    // command remains. It is 1/1 because the link is the only step.
    EXPECT_EQ(quiet.out, "[1/1] 'true -o main '\n");
    run_result odd = p.run({"-q", "--", "-odd.txt", "force"});
    EXPECT_EQ(odd.status, 0);
    // The word force still counts after the double dash: it is accepted as the second argument,
    // and its notice is silenced as well.
    EXPECT_EQ(odd.out, "[1/1] 'true -o odd '\n");
}

TEST(KilnmakeOptions, DryRunPrintsTheCommandsAndTouchesNothing)
{
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-n"}, {"-n", "--deps"}}) {
        kiln_project p;
        p.write("a.c", "int main(void) { return 0; }\n");
        p.write("kilnmake.txt", "[executable name = prog]\nsources = \"a.c\"\nccompiler = cc\nstrip\n");
        run_result r = p.run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        // Dry run commands carry neither quotes nor a step number. The --deps variant also names
        // the dependency file it would write.
        const std::string compile =
            args.size() == 1 ? "cc -c -o a.o a.c\n" : "cc -MMD -MF .timest/a.c.d -c -o a.o a.c\n";
        EXPECT_TRUE(r.out.ends_with(compile + "cc -o prog a.o\nstrip prog\n")) << r.out;
        EXPECT_FALSE(p.exists("a.o"));
        // Even the folder for the build records must not be created.
        EXPECT_FALSE(p.exists(".timest"));
    }
}

TEST(KilnmakeOptions, CleanRemovesWhatTheBuildsMade)
{
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"--deps"}}) {
        kiln_project p;
        p.write("src/a.c", "int main(void) { return 0; }\n");
        p.write("kilnmake.txt", "[executable name = prog]\nsources = \"src/a.c\"\nccompiler = cc\n");
        // A file that no build made, placed among the records, to show that clean deletes by what
        // was built and not by folder.
        p.write(".timest/src/keep", "");
        ASSERT_EQ(p.run(args).status, 0);
        // Without --deps the .ts record is not there after a first build, so a second run is
        // needed before clean can find it.
        ASSERT_EQ(p.run(args).status, 0);
        const std::string record = args.empty() ? ".timest/src/a.c.ts" : ".timest/src/a.c.rec";
        std::vector<std::string> made = {"src/a.o", "prog", record};
        for (const std::string &file : made) EXPECT_TRUE(p.exists(file)) << file;
        run_result listed = p.run({"--clean", "-n", "-q"});
        // A dry clean prints one file per line. With --deps one more file goes than the three
        // named here, so the count is 4 instead of 3.
        EXPECT_EQ(count_of(listed.out, "\n"), static_cast<int>(made.size() + (args.empty() ? 0 : 1))) << listed.out;
        for (const std::string &file : made) EXPECT_EQ(count_of(listed.out, file + "\n"), 1) << listed.out;
        run_result clean = p.run({"--clean"});
        EXPECT_EQ(clean.status, 0);
        EXPECT_TRUE(clean.out.ends_with("clean: " + std::to_string(made.size() + (args.empty() ? 0 : 1)) +
                                        " files removed\n"))
            << clean.out;
        for (const std::string &file : made) EXPECT_FALSE(p.exists(file)) << file;
        EXPECT_TRUE(p.exists(".timest/src/keep"));
        // With the object and its record gone, the source has to be compiled again.
        run_result rebuilt = p.run(args);
        EXPECT_EQ(count_of(rebuilt.out, "-c -o src/a.o src/a.c"), 1) << rebuilt.out;
    }
}
} // namespace
