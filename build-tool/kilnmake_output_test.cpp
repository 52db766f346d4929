// What kilnmake prints: a full output fails the run, the output of compiles
// side by side stays bounded in memory, odd file names reach the shell whole,
// and unknown keys are pointed out.
#include "build-tool/kiln_project_test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Runs kilnmake in the project with its standard output sent to a file;
// the exit status and the peak memory of kilnmake in kB.
struct redirected_run {
    int status;
    long max_rss_kb;
};

redirected_run run_redirected(const kiln_project &p, const std::vector<std::string> &args, const std::string &out)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(p.cwd.c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout) ||
            !std::freopen("/dev/null", "w", stderr)) {
            _exit(126);
        }
        setenv("HOME", p.dir.path.c_str(), 1);
        std::vector<std::string> argv{build_path("kilnmake")};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char *> words;
        for (const std::string &a : argv) words.push_back(const_cast<char *>(a.c_str()));
        words.push_back(nullptr);
        execv(words[0], words.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
}

TEST(KilnmakeOutput, AnOutputThatCannotBeWrittenFailsTheRun)
{
    kiln_project p;
    p.write("a.c", "int main(void) { return 0; }\n");
    p.write("kilnmake.txt", "[executable name = prog]\nsources = \"a.c\"\nccompiler = cc\n");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--version"}, {"--help"}, {}, {"--deps", "-j", "2"}, {"--compdb"}}) {
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", build_path("kilnmake")};
        argv.insert(argv.end(), args.begin(), args.end());
        run_options options;
        options.cwd = p.cwd;
        options.env = {"HOME=" + p.dir.path};
        run_result r = run_program(argv, options);
        std::string label = args.empty() ? "(build)" : args[0];
        EXPECT_EQ(r.status, 1) << label;
        EXPECT_EQ(count_of(r.err, "kilnmake: error: can't write the output: No space left on device\n"), 1)
            << label << r.err;
    }
}

TEST(KilnmakeOutput, OutputOfCompilesSideBySideStaysBoundedInMemory)
{
    kiln_project p;
    // Each compile prints 80 MB before it compiles.
    p.write("loud-cc", "#!/bin/sh\nhead -c 80000000 /dev/zero | tr '\\0' x\necho\nexec cc \"$@\"\n");
    chmod((p.cwd + "/loud-cc").c_str(), 0755);
    p.write("a.c", "int a(void) { return 1; }\n");
    p.write("main.c", "int a(void);\nint main(void) { return a(); }\n");
    p.write("kilnmake.txt", "[executable name = prog]\nsources = \"a.c\", \"main.c\"\nccompiler = ./loud-cc\n");
    const std::string out = p.dir.file("out.txt");
    redirected_run r = run_redirected(p, {"-j", "2", "-q"}, out);
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(r.max_rss_kb, 64 * 1024) << "kilnmake kept the output in memory";
    // Each command (two compiles and the link) is followed by its whole output.
    std::string printed = p.dir.read("out.txt");
    std::string::size_type at = 0;
    for (int k = 1; k <= 3; k++) {
        ASSERT_EQ(printed.compare(at, 5, std::string("[").append(std::to_string(k)).append("/3]")), 0) << k;
        std::string::size_type output = printed.find('\n', at) + 1;
        EXPECT_EQ(printed.find_first_not_of('x', output), output + 80000000) << k;
        at = output + 80000001;
    }
    EXPECT_EQ(at, printed.size());
    EXPECT_EQ(run_program({p.dir.file("prog")}).status, 1);
}
TEST(KilnmakeCommands, NamesWithSpacesAndShellCharactersAreQuoted)
{
    struct quote_case {
        std::vector<std::string> options;
        std::string compile;  // the command of "my file.c"
        std::string link;
    };
    const quote_case cases[] = {
        {{}, "'cc -I'inc dir'  -c -o 'my file.o' 'my file.c''\n",
         "'cc -o 'my prog' 'my file.o' 'it'\\''s.o' cost$.o'\n"},
        {{"--deps"}, "'cc -I'inc dir'  -MMD -MF '.timest/my file.c.d' -c -o 'my file.o' 'my file.c''\n",
         "'cc -o 'my prog' 'my file.o' 'it'\\''s.o' 'cost$.o''\n"},
    };
    for (const quote_case &c : cases) {
        kiln_project p;
        p.write("inc dir/v.h", "#define V 2\n");
        p.write("my file.c", "#include \"v.h\"\nint f(void) { return V; }\n");
        p.write("it's.c", "int g(void) { return 3; }\n");
        p.write("cost$.c", "int f(void); int g(void);\nint main(void) { return f() + g(); }\n");
        p.write("kilnmake.txt", "[executable name = \"my prog\"]\nccompiler = cc\nincludes = \"inc dir\"\n"
                                "sources = \"my file.c\", \"it's.c\", \"cost$.c\"\n");
        std::string label = c.options.empty() ? "plain" : "--deps";
        run_result r = p.run(c.options);
        EXPECT_EQ(r.status, 0) << label << r.out << r.err;
        EXPECT_EQ(count_of(r.out, c.compile), 1) << label << r.out;
        EXPECT_EQ(count_of(r.out, c.link), 1) << label << r.out;
        EXPECT_EQ(run_program({p.dir.file("my prog")}).status, 5) << label;
        p.run(c.options);
        run_result settled = p.run(c.options);
        EXPECT_EQ(settled.status, 0) << label;
        EXPECT_EQ(count_of(settled.out, " -c -o "), 0) << label << settled.out;
    }
}

TEST(KilnmakeMakefile, UnknownKeysAreWarnedAboutWithTheNearestKey)
{
    kiln_project p;
    p.write("kilnmake.txt", "[executable name = prog]\nccompiler = true\ncflag = \"-O2\"\n  Sources = \"a.c\"\n"
                            "colour = \"red\"\n# cflag = \"-O1\"\nlflags = \"-s\"\n");
    run_result r = p.run({"-q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kilnmake.txt:3: warning: unknown key 'cflag'; did you mean 'cflags'?\n"
                     "kilnmake.txt:4: warning: unknown key 'Sources'; did you mean 'sources'?\n"
                     "kilnmake.txt:5: warning: unknown key 'colour'\n");
    EXPECT_EQ(r.out, "[1/1] 'true -o prog   -s'\n");
}
} // namespace
