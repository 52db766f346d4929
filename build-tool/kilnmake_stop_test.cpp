// Stopping a build with a signal, and two builds in one folder at once.
#include "build-tool/kiln_project_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// A program whose exit status comes from util.c, compiled through cc-hold.
void write_program(const kiln_project &p, int util_value)
{
    // The program exits with the value of util(), so its status tells which version of util.c was
    // linked.
    p.write("main.c", "int util(void);\nint main(void) { return util(); }\n");
    p.write("util.c", "int util(void) { return " + std::to_string(util_value) + "; }\n");
    // util.c comes first, so a build stopped while compiling it has not yet come to main.c.
    p.write("kilnmake.txt", "[executable name = prog]\nsources = \"util.c\", \"main.c\"\nccompiler = ./cc-hold\n");
}

TEST(KilnmakeStop, SignalDuringACompileStopsTheBuildAndLeavesTheSourceDue)
{
    struct stop_case {
        int sig;
        int status;
        const char *name;
        std::vector<std::string> args;
    };
    // The status is 128 plus the signal number: 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for
    // SIGTERM.
    const stop_case cases[] = {
        {SIGINT, 130, "SIGINT", {}},
        {SIGTERM, 143, "SIGTERM", {}},
        {SIGINT, 130, "SIGINT", {"-j", "2"}},
        {SIGTERM, 143, "SIGTERM", {"--deps", "-j", "2"}},
    };
    for (const stop_case &c : cases) {
        kiln_project p;
        write_holding_compiler(p);
        write_program(p, 3);
        ASSERT_EQ(p.run(c.args).status, 0);
        // Without --deps the .ts records are missing after one build, so a second run completes
        // the state before the edit.
        ASSERT_EQ(p.run(c.args).status, 0);
        p.write("util.c", "int util(void) { return 7; }\n");
        p.set_mtime("util.c", 1000000000);
        p.write("hold", "util.c\n");

        background_kilnmake run = start_kilnmake(p, c.args);
        // The signal may be sent only once the compile is known to run, or it could arrive before
        // there is anything to interrupt.
        ASSERT_EQ(next_started(p), "util.c") << c.name;
        kill(run.pid, c.sig);
        run_result stopped = finish(run);
        EXPECT_EQ(stopped.status, c.status) << c.name << stopped.out << stopped.err;
        EXPECT_EQ(count_of(stopped.err, std::string("kilnmake: stopped by ") + c.name), 1) << stopped.err;
        EXPECT_TRUE(stopped.out.ends_with("build: failed ERROR!\n")) << stopped.out;
        // Neither the next compile nor the link ran.
        EXPECT_EQ(count_of(stopped.out, " main.c'\n"), 0) << stopped.out;
        EXPECT_EQ(count_of(stopped.out, "-o prog "), 0) << stopped.out;

        p.write("hold", "");
        run_result again = p.run(c.args);
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_EQ(count_of(again.out, "-c -o util.o util.c'"), 1) << c.name << again.out;
        // A 7 proves that the edited source was compiled and linked; the old object would give 3.
        EXPECT_EQ(run_program({p.dir.file("prog")}).status, 7) << c.name;
    }
}

TEST(KilnmakeStop, SecondSignalEndsACompilerThatIgnoresTheFirst)
{
    kiln_project p;
    write_holding_compiler(p);
    write_program(p, 3);
    p.write("hold", "util.c\n");
    p.write("stubborn", "");
    background_kilnmake run = start_kilnmake(p);
    ASSERT_EQ(next_started(p), "util.c");
    kill(run.pid, SIGINT);
    kill(run.pid, SIGTERM);
    run_result stopped = finish(run);
    // The status belongs to the first signal, so it is 130 and not the 143 of the SIGTERM that
    // followed.
    EXPECT_EQ(stopped.status, 130) << stopped.out << stopped.err;
    EXPECT_EQ(count_of(stopped.out, "-o prog "), 0) << stopped.out;
    EXPECT_FALSE(p.exists("util.o"));
}

TEST(KilnmakeStop, SecondBuildInTheFolderWaitsForTheFirst)
{
    kiln_project p;
    write_holding_compiler(p);
    write_program(p, 4);
    ASSERT_EQ(p.run().status, 0);
    // The test plays the first build by taking its lock. The file exists from the run above, and
    // close-on-exec matters: a descriptor inherited by the started kilnmake would keep the lock
    // held after the close below.
    int lock = open(p.dir.file(".timest/.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    background_kilnmake run = start_kilnmake(p);
    ASSERT_TRUE(wait_for_text(run, "waiting for it to end")) << run.err;
    // The single build above left no .ts record, so one appearing now would mean the waiting build
    // had gone past the lock.
    EXPECT_FALSE(p.exists(".timest/util.c.ts"));
    // Closing the only descriptor releases the lock and lets the waiting build go on.
    close(lock);
    run_result r = finish(run);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(p.exists(".timest/util.c.ts"));
}
} // namespace
