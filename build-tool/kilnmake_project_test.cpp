// Several makefiles in one run: a library and the programs that link it.
#include "build-tool/kiln_project_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
// libshape.a of a.c (including include/shape.h) and b.c, in lib.txt; the
// programs one and two link it, each from its own makefile.
struct library_project : testing::Test {
    kiln_project p;
    void SetUp() override
    {
        p.write("include/shape.h", "#define SHAPE 2\n");
        p.write("a.c", "#include \"shape.h\"\nint a(void) { return SHAPE; }\n");
        p.write("b.c", "int b(void) { return 1; }\n");
        p.write("lib.txt", "[library static name = libshape.a]\nccompiler = cc\narchiver = ar\naflags = rcs\n"
                           "includes = \"include\"\nsources = \"a.c\", \"b.c\"\nlflags = \"-r\"\n");
        write_program("one", "a() + b()");
        write_program("two", "a()", "./libshape.a");
    }
    void write_program(const std::string &name, const std::string &sum, const std::string &library = "libshape.a")
    {
        p.write(name + ".c", "int a(void); int b(void);\nint main(void) { return " + sum + "; }\n");
        p.write(name + ".txt", "[executable name = " + name + "]\nccompiler = cc\nsources = \"" + name +
                                   ".c\"\nobjects = \"" + library + "\"\n");
    }
    // The programs first: the library is linked before them all the same.
    run_result build(std::vector<std::string> options = {"--deps", "-j", "4", "-q"})
    {
        for (const char *makefile : {"one.txt", "lib.txt", "two.txt"}) options.push_back(makefile);
        return p.run(options);
    }
    int status_of(const std::string &program)
    {
        return run_program({p.dir.file(program)}).status;
    }
};

TEST_F(library_project, OneRunBuildsEveryTargetAndANoOpRunsNothing)
{
    run_result r = build();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "/9] '"), 9) << r.out;
    std::string::size_type ranlib = r.out.find("'ranlib libshape.a'\n");
    ASSERT_NE(ranlib, std::string::npos) << r.out;
    EXPECT_LT(ranlib, r.out.find("'cc -o one one.o libshape.a'\n")) << r.out;
    EXPECT_LT(ranlib, r.out.find("'cc -o two two.o ./libshape.a'\n")) << r.out;
    EXPECT_EQ(count_of(r.out, "'cc -o out-libshape.a.o a.o b.o  -r'\n"), 1) << r.out;
    EXPECT_EQ(status_of("one"), 3);
    EXPECT_EQ(status_of("two"), 2);
    EXPECT_FALSE(p.exists("out.o"));

    run_result again = build();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "");

    // A library source changes: the library and both programs are made again.
    p.write("include/shape.h", "#define SHAPE 5\n");
    p.set_mtime("include/shape.h", 1000000000);
    run_result header = build();
    EXPECT_EQ(header.status, 0) << header.out;
    EXPECT_EQ(count_of(header.out, " -c -o "), 1) << header.out;
    EXPECT_EQ(count_of(header.out, "'ranlib libshape.a'\n"), 1) << header.out;
    EXPECT_EQ(count_of(header.out, "'cc -o one "), 1) << header.out;
    EXPECT_EQ(count_of(header.out, "'cc -o two "), 1) << header.out;
    EXPECT_EQ(status_of("one"), 6);
    EXPECT_EQ(status_of("two"), 5);

    // A program's own source changes: only that program.
    p.write("two.c", "int a(void);\nint main(void) { return a() + 10; }\n");
    p.set_mtime("two.c", 1000000000);
    run_result program = build();
    EXPECT_EQ(program.out,
              "[1/2] 'cc -MMD -MF .timest/two.c.d -c -o two.o two.c'\n[2/2] 'cc -o two two.o ./libshape.a'\n");
    EXPECT_EQ(status_of("two"), 15);
}

TEST_F(library_project, TwoLibrariesInOneFolderKeepTheirOwnPartialObjects)
{
    p.write("c.c", "int c(void) { return 4; }\n");
    p.write("other.txt", "[library static name = libother.a]\nccompiler = cc\narchiver = ar\naflags = rcs\n"
                         "sources = \"c.c\"\nlflags = \"-r\"\n");
    for (int i = 0; i < 2; i++) {
        run_result r = p.run({"--deps", "-q", "lib.txt", "other.txt"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.empty(), i == 1) << i << r.out;
    }
    EXPECT_TRUE(p.exists("out-libshape.a.o"));
    EXPECT_TRUE(p.exists("out-libother.a.o"));
    EXPECT_EQ(run_program({"/usr/bin/ar", "t", p.dir.file("libother.a")}).out, "out-libother.a.o\n");
    // The plain mode keeps its one out.o.
    run_result plain = p.run({"-q", "other.txt"});
    EXPECT_EQ(count_of(plain.out, "[2/4] 'cc -o out.o c.o  -r'\n[3/4] 'ar rcs libother.a out.o'\n"), 1) << plain.out;
    run_result clean = p.run({"--clean", "-q", "lib.txt", "other.txt"});
    EXPECT_EQ(clean.status, 0);
    for (const char *made : {"out-libshape.a.o", "out-libother.a.o", "out.o", "libshape.a", "libother.a", "a.o", "c.o",
                             ".timest/libshape.a.link", ".timest/c.c.rec"}) {
        EXPECT_FALSE(p.exists(made)) << made;
    }
}

TEST_F(library_project, CompilesOfAllMakefilesShareTheJobs)
{
    write_holding_compiler(p);
    p.write("lib.txt", "[library static name = libshape.a]\nccompiler = ./cc-hold\narchiver = ar\naflags = rcs\n"
                       "includes = \"include\"\nsources = \"a.c\", \"b.c\"\nlflags = \"-r\"\n");
    // a.c waits until released: one.c of another makefile must start meanwhile.
    p.write("hold", "a.c\n");
    background_kilnmake run = start_kilnmake(p, {"--deps", "-j", "2", "-q", "one.txt", "lib.txt"});
    ASSERT_EQ(next_started(p), "a.c");
    ASSERT_TRUE(wait_for_text(run, "-c -o one.o one.c'\n")) << run.out;
    ASSERT_TRUE(wait_for_text(run, "-c -o b.o b.c'\n")) << run.out;
    EXPECT_EQ(count_of(run.out, "-o one one.o"), 0) << "the library is not made yet: " << run.out;
    release_compile(p);
    run_result r = finish(run);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_LT(r.out.find("'ranlib libshape.a'"), r.out.find("'cc -o one one.o libshape.a'")) << r.out;
    EXPECT_EQ(status_of("one"), 3);
}

TEST_F(library_project, KeepGoingBuildsWhatDoesNotNeedTheFailure)
{
    p.write("b.c", "int b(void) { return }\n");
    p.write("solo.c", "int main(void) { return 7; }\n");
    p.write("solo.txt", "[executable name = solo]\nccompiler = cc\nsources = \"solo.c\"\n");
    struct keep_case {
        std::vector<std::string> options;
        bool solo_built;
    };
    const keep_case cases[] = {{{"--deps", "-q"}, false}, {{"--deps", "-q", "-k"}, true}, {{"-q", "-k"}, true}};
    for (const keep_case &c : cases) {
        std::vector<std::string> args = c.options;
        for (const char *makefile : {"lib.txt", "one.txt", "solo.txt"}) args.push_back(makefile);
        run_result r = p.run(args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(count_of(r.out, "build ERROR! 256\n"), 1) << r.out;
        EXPECT_EQ(count_of(r.out, "ranlib"), 0) << r.out;
        EXPECT_EQ(count_of(r.out, "-o one "), 0) << r.out;
        EXPECT_EQ(count_of(r.out, "-o solo solo.o"), c.solo_built ? 1 : 0) << r.out;
        EXPECT_EQ(p.exists("solo"), c.solo_built) << r.out;
        EXPECT_TRUE(r.out.ends_with("build: failed ERROR!\n")) << r.out;
        unlink(p.dir.file("solo").c_str());
        unlink(p.dir.file("solo.o").c_str());
    }
}

TEST_F(library_project, ExplainSaysWhyEachCommandRuns)
{
    std::vector<std::string> explain{"--deps", "-q", "--explain"};
    run_result first = build(explain);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(count_of(first.err, "kilnmake: explain: a.o: there is no record\n"), 1) << first.err;
    EXPECT_EQ(count_of(first.err, "kilnmake: explain: libshape.a: its objects are compiled\n"), 1) << first.err;
    p.set_mtime("include/shape.h", 1000000000);
    ASSERT_EQ(unlink(p.dir.file("b.o").c_str()), 0);
    run_result r = build(explain);
    EXPECT_EQ(r.err, "kilnmake: explain: a.o: 'include/shape.h' changed\n"
                     "kilnmake: explain: b.o: 'b.o' is missing\n"
                     "kilnmake: explain: libshape.a: its objects are compiled\n"
                     "kilnmake: explain: one: 'libshape.a' is made again\n"
                     "kilnmake: explain: two: 'libshape.a' is made again\n");
    run_result none = build(explain);
    EXPECT_EQ(none.out + none.err, "");
    p.write("lib.txt", p.read("lib.txt") + "cflags = \"-DX\"\n");
    run_result flags = build(explain);
    EXPECT_EQ(count_of(flags.err, "kilnmake: explain: b.o: the command changed from 'cc -Iinclude  -MMD -MF "
                                  ".timest/b.c.d -c -o b.o b.c'\n"),
              1)
        << flags.err;
    // Without --deps: the plain mode's reasons.
    run_result plain = p.run({"--explain", "-q", "lib.txt"});
    EXPECT_EQ(count_of(plain.err, "kilnmake: explain: a.o: there is no record\n"), 1) << plain.err;
    EXPECT_EQ(count_of(plain.err, "kilnmake: explain: libshape.a: without --deps every run links\n"), 1) << plain.err;
}

TEST_F(library_project, CompdbListsEveryCompileAsItWouldRun)
{
    run_result r = p.run({"--compdb", "--deps", "lib.txt", "one.txt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("compdb: 3 compiles written to compile_commands.json\n")) << r.out;
    EXPECT_FALSE(p.exists("a.o")) << "nothing is built";
    const std::string dir = "{\"directory\": \"" + p.dir.path + "\", ";
    EXPECT_EQ(p.read("compile_commands.json"),
              "[\n  " + dir + "\"command\": \"cc -Iinclude  -MMD -MF .timest/a.c.d -c -o a.o a.c\", \"file\": \"a.c\", "
                              "\"output\": \"a.o\"},\n  " +
                  dir + "\"command\": \"cc -Iinclude  -MMD -MF .timest/b.c.d -c -o b.o b.c\", \"file\": \"b.c\", "
                        "\"output\": \"b.o\"},\n  " +
                  dir + "\"command\": \"cc -MMD -MF .timest/one.c.d -c -o one.o one.c\", \"file\": \"one.c\", "
                        "\"output\": \"one.o\"}\n]\n");
    // Each command is the one the build runs.
    run_result built = p.run({"--deps", "-q", "lib.txt", "one.txt"});
    EXPECT_EQ(count_of(built.out, "'cc -Iinclude  -MMD -MF .timest/a.c.d -c -o a.o a.c'\n"), 1) << built.out;
    p.write("odd \"name\".c", "int x;\n");
    p.write("odd.txt", "[executable name = odd]\nccompiler = cc\nsources = \"odd 'name'.c\"\n");
    ASSERT_EQ(p.run({"--compdb", "-q", "odd.txt"}).status, 0);
    EXPECT_EQ(count_of(p.read("compile_commands.json"), "\"command\": \"cc -c -o 'odd '\\\\''name'\\\\''.o' "
                                                        "'odd '\\\\''name'\\\\''.c'\", \"file\": \"odd 'name'.c\""),
              1)
        << p.read("compile_commands.json");
}

TEST_F(library_project, MakefilesThatCannotShareARunAreRefused)
{
    struct refusal_case {
        std::vector<std::string> makefiles;
        std::string err;
    };
    p.write("again.txt", "[executable name = one]\nccompiler = cc\nsources = \"two.c\"\n");
    p.write("shares.txt", "[executable name = three]\nccompiler = cc\nsources = \"one.c\"\n");
    p.write("x.txt", "[library static name = libx.a]\nccompiler = cc\nsources = \"a.c\"\nobjects = \"liby.a\"\n");
    p.write("y.txt", "[library static name = liby.a]\nccompiler = cc\nsources = \"b.c\"\nobjects = \"libx.a\"\n");
    const refusal_case cases[] = {
        {{"one.txt", "again.txt"}, "kilnmake: error: 'one.txt' and 'again.txt' both build 'one'\n"},
        {{"one.txt", "shares.txt"}, "kilnmake: error: 'one.txt' and 'shares.txt' both compile 'one.c'\n"},
        {{"x.txt", "y.txt"}, "kilnmake: error: 'libx.a' of 'x.txt' is to be linked after itself: targets name each "
                             "other under objects\n"},
    };
    for (const refusal_case &c : cases) {
        std::vector<std::string> args{"--deps", "-q"};
        args.insert(args.end(), c.makefiles.begin(), c.makefiles.end());
        run_result r = p.run(args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "build: failed ERROR!\n");
    }
}
} // namespace
