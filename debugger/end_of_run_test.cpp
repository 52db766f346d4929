// How a program under w5db ends: through kill, a new run, its own end or the
// debugger's quit, whatever its CPUs wait for, with what it wrote written
// out and the exit status w5vm would give; and the debugger's own output.
#include "debugger/test_program.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// "w5db name -q extra..." in dir with the commands on standard input; a
// session that does not end within 30 seconds is killed (and fails).
run_result debug(const temp_dir &dir, const std::string &name, const std::string &commands,
                 const std::vector<std::string> &extra = {})
{
    std::vector<std::string> argv = {build_path("w5db"), name, "-q"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    run_options options{commands, dir.path, {"HOME=" + dir.path}};
    options.timeout_seconds = 30;
    return run_program(argv, options);
}

TEST(EndOfRun, FilesTheProgramWroteAreWrittenOut)
{
    // The program writes "written" through the file module and ends without closing the file.
    temp_dir dir;
    assemble(dir, "writes");
    struct { const char *how; const char *commands; } cases[] = {
        {"program ended, then quit", "run\nquit\n"},
        {"program ended, then run again", "run\nrun\n"},
        {"stopped at its end, then quit", "break 42\nrun\nquit\n"},
        {"stopped at its end, then killed", "break 42\nrun\nkill\n"},
    };
    for (const auto &c : cases) {
        dir.write("w5vm/out.txt", "");
        run_result r = debug(dir, "writes", c.commands, {"-Mw5file"});
        EXPECT_EQ(r.status, 0) << c.how << r.err;
        EXPECT_EQ(dir.read("w5vm/out.txt"), "written") << c.how;
    }
}

TEST(EndOfRun, CpusThatWaitEndWithTheProgram)
{
    // CPUs that wait for input (from a pipe that stays open and silent), in
    // an hour's sleep, in a join and for the data lock: kill, a new run and
    // the end of CPU 0 end them all.
    temp_dir dir;
    assemble(dir, "waits");
    assemble(dir, "waits_at_end");
    std::string fifo = dir.file("input");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // keeps the pipe open without a reader
    ASSERT_GE(writer, 0);
    const std::string stop = "Breakpoint 1, CPU 3, position 132 in :all_waiting at waits.w5asm:27\n";
    struct { const char *program; const char *commands; std::vector<std::string> seen; } cases[] = {
        {"waits", "break :all_waiting\nrun < input\ninfo cpus\nkill\n",
         {stop, "  CPU 0  waiting in intr1 join", "  CPU 1  waiting in intr0 input", "  CPU 2  waiting in intr0 sleep",
          "Program killed.\n"}},
        {"waits", "break :all_waiting\nrun < input\nrun < input\nquit\n", {stop, "Starting the program again.\n"}},
        {"waits_at_end", "run < input\nrun < input\n", {"Program exited with status 0.\n(w5db) run < input\n"}},
    };
    for (const auto &c : cases) {
        run_result r = debug(dir, c.program, c.commands);
        EXPECT_EQ(r.status, 0) << c.commands << r.out << r.err;
        for (const std::string &text : c.seen) EXPECT_NE(r.out.find(text), std::string::npos) << text << " in\n" << r.out;
    }
    close(writer);
}

TEST(EndOfRun, ExitStatusIsTheOneOfW5vm)
{
    // A worker's fatal error makes a program that ends with 0 exit with 1.
    temp_dir dir;
    assemble(dir, "worker_fault");
    run_result vm = run_program({build_path("w5vm"), "worker_fault", "-q"}, {"", dir.path, {"HOME=" + dir.path}});
    EXPECT_EQ(vm.status, 1);
    run_result db = debug(dir, "worker_fault", "run\ncontinue\n");
    EXPECT_NE(db.out.find("Program exited with status 1.\n"), std::string::npos) << db.out;
}

TEST(EndOfRun, OutputThatCannotBeWrittenIsAnError)
{
    // The debugger flushes its output often; the first failure may be seen before the end.
    temp_dir dir;
    assemble(dir, "writes");
    dir.write("w5vm/out.txt", "");
    for (const char *commands : {"run\nquit\n", "help\n"}) {
        run_result r = run_program({"/bin/sh", "-c", "exec \"$0\" writes -q -Mw5file > /dev/full", build_path("w5db")},
                                   {commands, dir.path, {"HOME=" + dir.path}});
        EXPECT_EQ(r.err.rfind("w5db: error: can't write standard output", 0), 0u) << commands << r.err;
        EXPECT_EQ(r.status, 1) << commands;
    }
}

} // namespace
