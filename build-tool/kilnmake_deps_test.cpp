// --deps: what recompiles after a header, a source, a flag or the compiler changed.
#include "build-tool/kiln_project_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Four sources: a.c and b.c include shape.h (b.c through inner.h), c.c and
// main.c include nothing of the project.
struct deps_project : testing::Test {
    // The test framework builds a new fixture for every test, so each one starts from an unbuilt
    // project.
    kiln_project p;
    // With these sources a() and b() return 2 each and c() returns 1, so the program exits with 5.
    // Tests read that status to tell which versions were linked.
    void SetUp() override
    {
        p.write("include/shape.h", "struct shape { int w; };\n#define SHAPE_W 2\n");
        p.write("include/inner.h", "#include \"shape.h\"\n");
        p.write("a.c", "#include \"shape.h\"\nint a(void) { return SHAPE_W; }\n");
        // The value is set by member name, so it stays right when a test puts another member in
        // front of w.
        p.write("b.c", "#include \"inner.h\"\nint b(void) { struct shape s = {.w = SHAPE_W}; return s.w; }\n");
        p.write("c.c", "int c(void) { return 1; }\n");
        p.write("main.c", "int a(void); int b(void); int c(void);\nint main(void) { return a() + b() + c(); }\n");
        use_makefile("\"a.c\", \"b.c\", \"c.c\", \"main.c\"", "-O1");
    }
    // The sources string goes in as written, so callers supply the quotes and commas themselves.
    void use_makefile(const std::string &sources, const std::string &flags, const std::string &compiler = "cc")
    {
        p.write("kilnmake.txt", "[executable name = prog]\nsources = " + sources + "\nincludes = \"include\"\n"
                                "ccompiler = " + compiler + "\ncflags = \"" + flags + "\"\n");
    }
    // Because of -q, a run with nothing to do prints nothing, which lets tests compare the output
    // with an empty string.
    run_result build()
    {
        return p.run({"--deps", "-q"});
    }
    // The sources a run compiled, in makefile order of their output.
    static std::vector<std::string> compiled(const run_result &r)
    {
        std::vector<std::string> names;
        for (const char *source : {"a.c", "b.c", "c.c", "main.c", "x.cpp"}) {
            // A compile command ends in its source, so the space before and the quote after it
            // match the whole name. The result follows the order of this list, and a source
            // compiled twice would be left out as well.
            if (count_of(r.out, std::string(" ") + source + "'\n") == 1) names.push_back(source);
        }
        return names;
    }
    static bool linked(const run_result &r)
    {
        // The trailing space needs something after the program name, and compile commands never
        // match because their output is an object.
        return count_of(r.out, " -o prog ") == 1;
    }
    // Sets a file's modification time to the nanosecond.
    void set_time(const std::string &name, long seconds, long nanoseconds)
    {
        // The call takes the access time first and the modification time second; both get the same
        // value.
        timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        utimensat(AT_FDCWD, (p.cwd + "/" + name).c_str(), times, 0);
    }
    int program_status()
    {
        return run_program({p.dir.file("prog")}).status;
    }
};

TEST_F(deps_project, FirstBuildCompilesEachSourceOnceThenNothingRuns)
{
    run_result first = build();
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(compiled(first), (std::vector<std::string>{"a.c", "b.c", "c.c", "main.c"})) << first.out;
    // Four compiles and the link make five steps. The -MMD and -MF options have the compiler write
    // the headers it read into a .d file under .timest, which is how headers missing from the
    // makefile become known.
    EXPECT_EQ(first.out, "[1/5] 'cc -Iinclude  -O1 -MMD -MF .timest/a.c.d -c -o a.o a.c'\n"
                         "[2/5] 'cc -Iinclude  -O1 -MMD -MF .timest/b.c.d -c -o b.o b.c'\n"
                         "[3/5] 'cc -Iinclude  -O1 -MMD -MF .timest/c.c.d -c -o c.o c.c'\n"
                         "[4/5] 'cc -Iinclude  -O1 -MMD -MF .timest/main.c.d -c -o main.o main.c'\n"
                         "[5/5] 'cc -o prog a.o b.o c.o main.o'\n");
    EXPECT_EQ(program_status(), 5);
    run_result again = build();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "") << "nothing compiles and nothing links";
}

TEST_F(deps_project, HeaderChangeRecompilesExactlyItsIncluders)
{
    struct header_case {
        const char *label;
        std::string sources;
    };
    // A header must have the same effect whether it is known only from the compiler's list or is
    // also named as a source.
    const header_case cases[] = {
        {"unlisted", "\"a.c\", \"b.c\", \"c.c\", \"main.c\""},
        {"listed first", "\"include/shape.h\", \"a.c\", \"b.c\", \"c.c\", \"main.c\""},
    };
    // Every edit gets its own second, far in the past. The header is then older than the objects,
    // so a test for "newer than the object" would miss the change.
    long second = 1000000000;
    for (const header_case &c : cases) {
        use_makefile(c.sources, "-O1");
        ASSERT_EQ(build().status, 0);
        // This second build proves that nothing is due before the edit, so what compiles later is
        // due to the header alone.
        ASSERT_EQ(build().out, "") << c.label;
        // The new header makes a() and b() return 3, so the program exits with 3 + 3 + 1 = 7. If
        // one of the two objects were stale the sum would be 6.
        p.write("include/shape.h", "struct shape { int pad; int w; };\n#define SHAPE_W 3\n");
        set_time("include/shape.h", second++, 0);
        run_result r = build();
        EXPECT_EQ(r.status, 0) << c.label << r.out;
        EXPECT_EQ(compiled(r), (std::vector<std::string>{"a.c", "b.c"})) << c.label << r.out;
        EXPECT_TRUE(linked(r)) << c.label;
        EXPECT_EQ(program_status(), 7) << c.label;
        // Putting the old header back is an edit too, and it leaves the project as the next case
        // expects it.
        p.write("include/shape.h", "struct shape { int w; };\n#define SHAPE_W 2\n");
        set_time("include/shape.h", second++, 0);
        EXPECT_EQ(compiled(build()), (std::vector<std::string>{"a.c", "b.c"})) << c.label;
    }
}

TEST_F(deps_project, TwoEditsWithinOneSecondAreBothSeen)
{
    ASSERT_EQ(build().status, 0);
    const char *bodies[] = {"int c(void) { return 10; }\n", "int c(void) { return 20; }\n",
                            "int c(void) { return 30; }\n"};
    const long nanoseconds[] = {100, 200, 300};
    for (int i = 0; i < 3; i++) {
        // The same length and the same second each time: only the nanoseconds differ.
        p.write("c.c", bodies[i]);
        set_time("c.c", 1000000000, nanoseconds[i]);
        run_result r = build();
        EXPECT_EQ(compiled(r), (std::vector<std::string>{"c.c"})) << r.out;
        // The sum is 2 + 2 plus the new value of c(), so the rounds give 14, 24 and 34 and a
        // missed edit shows up as the previous number.
        EXPECT_EQ(program_status(), 2 + 2 + 10 * (i + 1)) << i;
    }
}

TEST_F(deps_project, ChangedCommandRecompilesEverySource)
{
    ASSERT_EQ(build().status, 0);
    const std::vector<std::string> all{"a.c", "b.c", "c.c", "main.c"};
    // The define changes nothing in the program and no source is touched, so only the command text
    // can make the sources due.
    use_makefile("\"a.c\", \"b.c\", \"c.c\", \"main.c\"", "-O1 -DUNUSED");
    EXPECT_EQ(compiled(build()), all) << "flags";
    // The new command must have been recorded, or every later build would compile everything
    // again.
    EXPECT_EQ(build().out, "");
    use_makefile("\"a.c\", \"b.c\", \"c.c\", \"main.c\"", "-O1 -DUNUSED", "gcc");
    run_result r = build();
    EXPECT_EQ(compiled(r), all) << "compiler";
    // The link follows the changed compiler as well.
    EXPECT_EQ(count_of(r.out, "'gcc -o prog a.o b.o c.o main.o'\n"), 1) << r.out;
}

TEST_F(deps_project, RemovedOrReplacedOutputsAreMadeAgain)
{
    ASSERT_EQ(build().status, 0);
    // Losing one object makes only its own source due, and the new object then forces a link.
    ASSERT_EQ(unlink(p.dir.file("c.o").c_str()), 0);
    run_result r = build();
    EXPECT_EQ(compiled(r), (std::vector<std::string>{"c.c"}));
    EXPECT_TRUE(linked(r));
    // With all objects still current, a missing program needs the link alone.
    ASSERT_EQ(unlink(p.dir.file("prog").c_str()), 0);
    r = build();
    EXPECT_EQ(compiled(r), std::vector<std::string>{});
    EXPECT_TRUE(linked(r));
    EXPECT_EQ(program_status(), 5);
}

TEST_F(deps_project, FailingCompileStaysDueAndNothingLinks)
{
    ASSERT_EQ(build().status, 0);
    // Leaving out the semicolon after the struct breaks both a.c and b.c.
    p.write("include/shape.h", "struct shape { int w; }\n#define SHAPE_W 2\n");
    set_time("include/shape.h", 1000000000, 0);
    // The second round shows that a failed compile is not recorded as done. Only a.c appears each
    // time, because the build stops there before b.c gets its turn.
    for (int i = 0; i < 2; i++) {
        run_result r = build();
        EXPECT_EQ(r.status, 1) << i;
        EXPECT_EQ(compiled(r), std::vector<std::string>{"a.c"}) << i << r.out;
        EXPECT_FALSE(linked(r)) << i;
        EXPECT_TRUE(r.out.ends_with("build: failed ERROR!\n")) << r.out;
    }
    p.write("include/shape.h", "struct shape { int w; };\n#define SHAPE_W 2\n");
    run_result fixed = build();
    EXPECT_EQ(fixed.status, 0);
    // The header has its first text again, yet both includers are expected, including b.c, which
    // the failed builds never reached.
    EXPECT_EQ(compiled(fixed), (std::vector<std::string>{"a.c", "b.c"})) << fixed.out;
}

TEST_F(deps_project, FailedLinkFailsTheBuildAndLinksAgainNextTime)
{
    p.write("kilnmake.txt", "[executable name = prog]\nsources = \"c.c\"\nccompiler = cc\nobjects = \"extra.o\"\n");
    // Plain text in place of an object lets c.c compile and makes the link fail.
    p.write("extra.o", "not an object\n");
    // A failed link must be tried again although nothing has changed since.
    for (int i = 0; i < 2; i++) {
        run_result r = build();
        EXPECT_EQ(r.status, 1) << i;
        EXPECT_TRUE(linked(r)) << i << r.out;
        EXPECT_TRUE(r.out.ends_with("build: failed ERROR!\n")) << r.out;
    }
    p.write("x.c", "int c(void); int main(void) { return c(); }\n");
    // The object is made outside kilnmake from a source the makefile does not list, so the tool
    // sees only a changed entry under objects.
    ASSERT_EQ(run_program({"/bin/sh", "-c", "cd '" + p.cwd + "' && cc -c -o extra.o x.c"}).status, 0);
    run_result r = build();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The object of c.c survived the failed links, so only the link is due.
    EXPECT_EQ(compiled(r), std::vector<std::string>{});
    EXPECT_TRUE(linked(r));
    EXPECT_EQ(program_status(), 1);
    EXPECT_EQ(build().out, "");
}

TEST_F(deps_project, SourcesInSubfoldersAndAboveAndCxxSources)
{
    kiln_project q;
    // The project moves one folder down so that ../shared still lies inside the scratch folder.
    q.cwd = q.dir.file("proj");
    q.write("src/deep/a.c", "int a(void) { return 1; }\n");
    q.write("../shared/b.c", "int b(void) { return 2; }\n");
    q.write("x.cpp", "#include <vector>\nextern \"C\" int a(void);\nextern \"C\" int b(void);\n"
                     "int main() { std::vector<int> v{a(), b()}; return v[0] + v[1]; }\n");
    q.write("kilnmake.txt", "[executable name = prog]\nsources = \"src/deep/a.c\", \"../shared/b.c\", \"x.cpp\"\n"
                            "ccompiler = cc\nc++compiler = c++\nc++flags = \"-std=c++17\"\n");
    run_result r = q.run({"--deps", "-q"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "'c++ -std=c++17 -MMD -MF .timest/x.cpp.d -c -o x.cpo x.cpp'\n"), 1) << r.out;
    // The two dots of the parent folder become %2E%2E in the record path, which keeps the record
    // of an outside source below .timest.
    EXPECT_EQ(count_of(r.out, "-MF .timest/%2E%2E/shared/b.c.d -c -o ../shared/b.o ../shared/b.c'\n"), 1) << r.out;
    // One C++ source is enough to have the C++ compiler do the link, and its object ends in .cpo.
    EXPECT_EQ(count_of(r.out, "'c++ -o prog src/deep/a.o ../shared/b.o x.cpo'\n"), 1) << r.out;
    EXPECT_EQ(run_program({q.cwd + "/prog"}).status, 3);
    EXPECT_EQ(q.run({"--deps", "-q"}).out, "");
    q.set_mtime("../shared/b.c", 1000000000);
    // Only the touched source may compile, which shows that the record under the rewritten path is
    // found again.
    EXPECT_EQ(count_of(q.run({"--deps", "-q"}).out, " -c -o "), 1);
}
} // namespace

namespace {
TEST_F(deps_project, NewHeaderThatShadowsARecordedOneMakesItsSourcesDue)
{
    // shape.h is found in include/; a file of that name in the source's own
    // folder or in an include directory searched before include/ takes its place.
    p.write("sub/d.c", "#include \"shape.h\"\nint d(void) { return SHAPE_W; }\n");
    p.write("main.c", "int a(void); int b(void); int c(void); int d(void);\n"
                      "int main(void) { return a() + b() + c() + d(); }\n");
    p.write("kilnmake.txt", "[executable name = prog]\nsources = \"a.c\", \"b.c\", \"c.c\", \"sub/d.c\", \"main.c\"\n"
                            "includes = \"first\", \"include\"\nccompiler = cc\n");
    ASSERT_EQ(build().status, 0);
    ASSERT_EQ(program_status(), 7);
    struct shadow_case {
        const char *file;
        int value;
        std::vector<std::string> must_compile;
    };
    const shadow_case cases[] = {
        {"first/shape.h", 10, {"a.c", "sub/d.c"}},
        {"sub/shape.h", 20, {"sub/d.c"}},
        {"shape.h", 30, {"a.c"}},
    };
    for (const shadow_case &c : cases) {
        p.write(c.file, "#define SHAPE_W " + std::to_string(c.value) + "\n");
        run_result r = build();
        EXPECT_EQ(r.status, 0) << c.file << r.out << r.err;
        for (const std::string &source : c.must_compile) {
            EXPECT_EQ(count_of(r.out, " " + source + "'\n"), 1) << c.file << " " << source << r.out;
        }
        EXPECT_EQ(count_of(r.out, " c.c'\n") + count_of(r.out, " main.c'\n"), 0) << c.file << r.out;
        EXPECT_EQ(build().out, "") << c.file;
    }
    // a.c reads ./shape.h (30), b.c include/shape.h through inner.h (2),
    // c.c 1, sub/d.c its own sub/shape.h (20).
    EXPECT_EQ(program_status(), 30 + 2 + 1 + 20);
}
} // namespace
