/*
 * Runs the real kilnmake on small temporary projects and checks its exit status, its printed lines
 * and the files it leaves. The fixture writes a two-file program and a makefile; a test then
 * changes sources, stamps or makefile and counts which compile lines the next run prints. Several
 * tests first call settle() so that nothing is due. Stamps hold whole seconds, so tests set
 * modification times by hand where two writes could fall in the same second. The expected strings
 * carry kilnmake's own spelling and spacing.
 */
#include "build-tool/kiln_project_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
const char *main_c = "int util(void);\nint main(void) { return util(); }\n";
const char *util_c = "int util(void) { return 0; }\n";

// A two-file program: main.c calls util.c.
struct two_file_program : testing::Test {
    kiln_project p;
    void SetUp() override
    {
        p.write("main.c", main_c);
        p.write("util.c", util_c);
        use_makefile("");
    }
    void use_makefile(const std::string &extra, const std::string &sources = "\"main.c\", \"util.c\"")
    {
        p.write("kilnmake.txt", "[executable name = prog]\nsources = " + sources +
                                    "\nccompiler = cc\ncflags = \"-O2\"\n" + extra);
    }
    // Runs until the timestamps are recorded, so that nothing is out of date.
    void settle()
    {
        // The first run leaves no stamps; the second finds them missing, compiles again and writes
        // them. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(p.run().status, 0);
        ASSERT_EQ(p.run().status, 0);
    }
    static std::string compile_of(const std::string &source)
    {
        std::string object = source;
        // Replacing the last letter turns main.c into main.o, the same rule by which kilnmake
        // names objects. The result fits only a makefile with cc and -O2.
        object.back() = 'o';
        return "'cc -O2 -c -o " + object + " " + source + "'\n";
    }
};

TEST_F(two_file_program, CommandLines)
{
    struct command_case {
        std::string extra;
        std::string compile;
        std::string link;
    };
    // Each include directory is followed by two blanks, which the strings must repeat. The third
    // row names x.o and y.o, which do not exist, so its link fails; the loop checks the printed
    // lines, not the status.
    const command_case cases[] = {
        {"includes = \"include\"\n", "'cc -Iinclude  -O2 -c -o main.o main.c'\n", "'cc -o prog main.o util.o'\n"},
        {"", "'cc -O2 -c -o main.o main.c'\n", "'cc -o prog main.o util.o'\n"},
        {"includes = \"a\", \"b\"\nobjects = \"x.o\", \"y.o\"\nlflags = \"-lm\"\n",
         "'cc -Ia  -Ib  -O2 -c -o main.o main.c'\n", "'cc -o prog main.o util.o x.o y.o  -lm'\n"},
    };
    for (const command_case &c : cases) {
        use_makefile(c.extra);
        run_result r = p.run({"force"});
        EXPECT_EQ(count_of(r.out, c.compile), 1) << r.out;
        EXPECT_EQ(count_of(r.out, c.link), 1) << r.out;
    }
    use_makefile("");
    EXPECT_EQ(p.run().status, 0);
    EXPECT_EQ(run_program({p.dir.file("prog")}).status, 0);
}

TEST_F(two_file_program, ThreeRunTimestampSequence)
{
    run_result first = p.run();
    EXPECT_EQ(first.status, 0);
    // " -c -o " occurs once in each compile line, so its count is the number of compiles.
    EXPECT_EQ(count_of(first.out, " -c -o "), 2);
    EXPECT_EQ(count_of(first.out, "timestamp"), 0);
    EXPECT_FALSE(p.exists(".timest/main.c.ts"));

    run_result second = p.run();
    EXPECT_EQ(second.status, 0);
    // One joined string also fixes the order: each message stands right before the compile it
    // causes.
    EXPECT_EQ(count_of(second.out, "ERROR: can't open last timestamp: '.timest/main.c.ts'\n" + compile_of("main.c") +
                                       "ERROR: can't open last timestamp: '.timest/util.c.ts'\n" + compile_of("util.c")),
              1)
        << second.out;
    struct stat st;
    ASSERT_EQ(stat(p.dir.file("util.c").c_str(), &st), 0);
    EXPECT_EQ(p.read(".timest/util.c.ts"), std::to_string(st.st_mtime) + "\n");

    run_result third = p.run();
    EXPECT_EQ(third.status, 0);
    EXPECT_EQ(third.out, "kilnmake V1.0.2\nDEBUG: ac: 1\nname = 'prog'\nsources parser running...\n"
                         "source: 'main.c'\nsource: 'util.c'\nccompiler = 'cc'\ncflags = ' -O2'\n"
                         "'cc -o prog main.o util.o'\nbuild: successfull\n");
}

TEST_F(two_file_program, ChangedSourceAloneIsRecompiled)
{
    settle();
    // This time lies before the recorded one, so an older time makes a source due just as a newer
    // one would.
    p.set_mtime("util.c", 1000000000);
    run_result r = p.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, compile_of("main.c")), 0);
    EXPECT_EQ(count_of(r.out, compile_of("util.c")), 1);
    EXPECT_EQ(count_of(r.out, "'cc -o prog main.o util.o'\n"), 1);
    EXPECT_EQ(p.read(".timest/util.c.ts"), "1000000000\n");
    EXPECT_EQ(count_of(p.run().out, " -c -o "), 0);
}

TEST_F(two_file_program, UnreadableTimestampIsRewritten)
{
    settle();
    // An empty stamp file can be opened but holds no number, hence "can't read" instead of "can't
    // open".
    p.write(".timest/main.c.ts", "");
    run_result r = p.run();
    EXPECT_EQ(count_of(r.out, "ERROR: can't read last timestamp: '.timest/main.c.ts'\n" + compile_of("main.c")), 1)
        << r.out;
    EXPECT_EQ(count_of(r.out, compile_of("util.c")), 0);
    EXPECT_NE(p.read(".timest/main.c.ts"), "");
    EXPECT_EQ(count_of(p.run().out, " -c -o "), 0);
}

TEST_F(two_file_program, ForceCompilesAllAndRefreshesTimestamps)
{
    settle();
    // A stamp of 1 cannot match files just written. The last run compiles nothing only if the
    // forced run replaced both stamps.
    p.write(".timest/main.c.ts", "1\n");
    p.write(".timest/util.c.ts", "1\n");
    run_result r = p.run({"force"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, compile_of("main.c") + compile_of("util.c")), 1) << r.out;
    EXPECT_NE(p.read(".timest/util.c.ts"), "1\n");
    EXPECT_EQ(count_of(p.run().out, " -c -o "), 0);
}

TEST_F(two_file_program, HeaderListedFirstForcesLaterSources)
{
    p.write("defs.h", "#define ZERO 0\n");
    use_makefile("", "\"defs.h\", \"main.c\", \"util.c\"");
    // Without an object-named file beside the header every run recompiles.
    settle();
    EXPECT_EQ(count_of(p.run().out, " -c -o "), 2);

    // defs.h maps to defs.o by the rule for objects. An empty file is enough, since the link line
    // leaves it out.
    p.write("defs.o", "");
    settle();
    run_result quiet = p.run();
    EXPECT_EQ(count_of(quiet.out, " -c -o "), 0);
    EXPECT_EQ(count_of(quiet.out, "'cc -o prog main.o util.o'\n"), 1) << quiet.out;

    p.set_mtime("defs.h", 1000000000);
    run_result r = p.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, compile_of("main.c") + compile_of("util.c")), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "-o defs.o"), 0);
}

TEST_F(two_file_program, ParentDirectoryNameForcesItselfAndLaterSources)
{
    // From here names are relative to proj, so the fixture's files in the parent directory play no
    // part and the program is written again.
    p.cwd = p.dir.file("proj");
    p.write("main.c", main_c);
    p.write("../shared/first.c", "int first(void) { return 1; }\n");
    use_makefile("", "\"util.c\", \"../shared/first.c\", \"main.c\"");
    p.write("util.c", util_c);
    const std::string refused =
        "check_filename: found '../' in filename, can't use timestamp: '../shared/first.c' force build!\n";
    settle();
    run_result r = p.run();
    EXPECT_EQ(r.status, 0);
    // util.c stands before the refused name and stays up to date; main.c stands after it and is
    // compiled again though unchanged.
    EXPECT_EQ(count_of(r.out, compile_of("util.c")), 0);
    EXPECT_EQ(count_of(r.out, refused + compile_of("../shared/first.c")), 1) << r.out;
    EXPECT_EQ(count_of(r.out, compile_of("main.c")), 1);
    EXPECT_EQ(count_of(r.out, "'cc -o prog util.o ../shared/first.o main.o'\n"), 1) << r.out;
}

TEST_F(two_file_program, SubdirectorySourceNeedsItsTimestampDirectory)
{
    p.write("src/x.c", "int x(void) { return 0; }\n");
    use_makefile("", "\"main.c\", \"util.c\", \"src/x.c\"");
    // The first run passes because it writes no stamps; the second must create one and finds no
    // .timest/src to put it in.
    ASSERT_EQ(p.run().status, 0);
    run_result failed = p.run();
    EXPECT_EQ(failed.status, 1);
    const std::string ts = ".timest/src/x.c.ts";
    EXPECT_EQ(count_of(failed.out, "ERROR: can't open last timestamp: '" + ts + "'\nERROR: can't create last timestamp: '" +
                                       ts + "'\nbuild: failed ERROR!\n"),
              1)
        << failed.out;
    EXPECT_EQ(count_of(failed.out, "'cc -o prog"), 0);

    EXPECT_EQ(p.run({"force"}).status, 0);
    ASSERT_EQ(mkdir(p.dir.file(".timest/src").c_str(), 0755), 0);
    EXPECT_EQ(p.run().status, 0);
    EXPECT_TRUE(p.exists(ts));
}

TEST_F(two_file_program, FailingCompileStillLinksAndFails)
{
    p.write("bad.c", "int bad(void) { return }\n");
    use_makefile("", "\"bad.c\", \"main.c\", \"util.c\"");
    run_result r = p.run();
    EXPECT_EQ(r.status, 1);
    // 256 is the raw wait status for exit code 1, which sits in the second byte (1 * 256). It
    // appears twice, for bad.c and for the link that misses bad.o.
    EXPECT_EQ(count_of(r.out, compile_of("bad.c") + "build ERROR! 256\n" + compile_of("main.c") + compile_of("util.c") +
                                  "'cc -o prog bad.o main.o util.o'\nbuild ERROR! 256\n"),
              1)
        << r.out;
    EXPECT_TRUE(r.out.ends_with("build: failed ERROR!\n"));
}

TEST_F(two_file_program, FailingCompileStaysDueRunAfterRun)
{
    struct failure_case {
        const char *label;
        bool built_before;
    };
    // The order matters: "never built" needs a project with no earlier objects or stamps, which
    // only the first pass has.
    const failure_case cases[] = {{"never built", false}, {"built before", true}};
    for (const failure_case &c : cases) {
        p.write("util.c", util_c);
        if (c.built_before) settle();
        p.write("util.c", "int util(void) { return }\n");
        p.set_mtime("util.c", 1000000000);
        // The source and its time stay the same between the two runs, so the failure itself must
        // leave it due.
        for (int i = 0; i < 2; i++) {
            run_result r = p.run();
            EXPECT_EQ(r.status, 1) << c.label << i;
            EXPECT_EQ(count_of(r.out, compile_of("util.c") + "build ERROR! 256\n"), 1) << c.label << i << r.out;
            EXPECT_TRUE(r.out.ends_with("build: failed ERROR!\n")) << r.out;
            // The old object is gone, so the link cannot take stale code.
            EXPECT_FALSE(p.exists("util.o")) << c.label;
        }
        p.write("util.c", "int util(void) { return 6; }\n");
        // One second on is the smallest step a stamp can show; exit code 6 then proves that the
        // new object was linked.
        p.set_mtime("util.c", 1000000001);
        EXPECT_EQ(p.run().status, 0) << c.label;
        EXPECT_EQ(run_program({p.dir.file("prog")}).status, 6) << c.label;
    }
}

TEST_F(two_file_program, FailureAfterAChangedHeaderForcesItsFollowersAgain)
{
    p.write("defs.h", "#define VALUE 0\n");
    p.write("defs.o", "");
    p.write("util.c", "#include \"defs.h\"\nint util(void) { return VALUE; }\n");
    use_makefile("", "\"defs.h\", \"main.c\", \"util.c\"");
    settle();
    // The brace breaks util.c, while main.c does not include the header and compiles. main.c is
    // still expected again in the next run, because the header counts as changed until its
    // followers have compiled.
    p.write("defs.h", "#define VALUE }\n");
    p.set_mtime("defs.h", 1000000000);
    EXPECT_EQ(p.run().status, 1);
    run_result again = p.run();
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(count_of(again.out, compile_of("main.c") + compile_of("util.c")), 1) << again.out;
    p.write("defs.h", "#define VALUE 9\n");
    // The same time as the broken header had: if a failed run had recorded it, the corrected
    // header would look unchanged.
    p.set_mtime("defs.h", 1000000000);
    EXPECT_EQ(p.run().status, 0);
    EXPECT_EQ(run_program({p.dir.file("prog")}).status, 9);
}

TEST_F(two_file_program, MissingSourceStopsTheBuild)
{
    // With gone.o present, a missing object cannot be the cause of the stop. gone.c is listed
    // first, so main.c is not compiled either.
    p.write("gone.o", "");
    use_makefile("", "\"gone.c\", \"main.c\"");
    run_result r = p.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("check_timestamp: ERROR gone.c\nbuild: failed ERROR!\n")) << r.out;
    EXPECT_EQ(count_of(r.out, " -c -o "), 0);
}

TEST_F(two_file_program, TimestampDirectoryCannotBeMade)
{
    p.write(".timest", "a file in the way\n");
    run_result r = p.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(
        "ERROR creating directory .timest\nERROR: can't access .timest/ directory!build: failed ERROR!\n"))
        << r.out;
}

TEST_F(two_file_program, StripTheTarget)
{
    use_makefile("strip\n");
    run_result r = p.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("'cc -o prog main.o util.o'\nbinary: 'prog' stripped!\nbuild: successfull\n")) << r.out;

    // The directory none is not there, so the link leaves no binary to strip and the strip error
    // comes just before the closing line.
    p.write("kilnmake.txt", "[executable name = none/prog]\nsources = \"main.c\", \"util.c\"\nccompiler = cc\nstrip\n");
    r = p.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("build ERROR: stripping binary! 'none/prog'\nbuild: failed ERROR!\n")) << r.out;
}

TEST_F(two_file_program, CompilerChosenByName)
{
    p.write("a.c", "int a(void) { return 0; }\n");
    p.write("x.cpp", "extern \"C\" int x(void) { return 0; }\n");
    p.write("kilnmake.txt", "[executable name = prog]\nsources = \"a.c\", \"x.cpp\", \"main.c\", \"util.c\"\n"
                            "ccompiler = cc\nc++compiler = c++\n");
    run_result r = p.run();
    EXPECT_EQ(r.status, 0) << r.out;
    // The last-letter rule makes x.cpp into x.cpo, and the .cpp name selects the C++ compiler; the
    // link still goes through cc.
    EXPECT_EQ(count_of(r.out, "'cc -c -o a.o a.c'\n'c++ -c -o x.cpo x.cpp'\n"), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "'cc -o prog a.o x.cpo main.o util.o'\n"), 1) << r.out;
}

TEST(KilnmakeLibrary, ArchivesTheObjects)
{
    kiln_project p;
    p.write("a.c", "int a(void) { return 1; }\n");
    p.write("b.c", "int b(void) { return 2; }\n");
    p.write("kilnmake.txt", "[library static name = libab.a]\nsources = \"a.c\", \"b.c\"\n"
                            "ccompiler = $KILN_CC\narchiver = ar\naflags = rc\nlflags = \"-r\"\n");
    // p.run() sets HOME alone in its options, so the test calls run_program itself to supply
    // KILN_CC for the makefile's $KILN_CC.
    run_options options;
    options.cwd = p.cwd;
    options.env = {"HOME=" + p.dir.path, "KILN_CC=cc"};
    run_result r = run_program({build_path("kilnmake")}, options);
    EXPECT_EQ(r.status, 0) << r.out;
    // The objects are first joined into out.o with -r, and only that file goes into the archive,
    // as the member list confirms.
    EXPECT_TRUE(r.out.ends_with("'cc -o out.o a.o b.o  -r'\n'ar rc libab.a out.o'\n'ranlib libab.a'\n"
                                "build: successfull\n"))
        << r.out;
    EXPECT_TRUE(p.exists("out.o"));
    run_result members = run_program({"/usr/bin/ar", "t", p.dir.file("libab.a")});
    EXPECT_EQ(members.out, "out.o\n");
}
} // namespace
