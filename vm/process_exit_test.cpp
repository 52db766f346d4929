// The ends of a w5vm process: what the program wrote is written out on every
// path, an output that cannot be written is an error, and CPU counts that no
// machine can run are refused before their records are made.
#include "format/opcodes.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_program.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessExit, OutputThatCannotBeWrittenMakesTheStatusNonZero)
{
    object_builder printing;
    set_int(printing, 1, 5);
    print_int(printing, 1);
    exit_with(printing, 0);
    object_builder failing;
    print_int(failing, 1);
    exit_with(failing, 3);
    temp_dir dir;
    struct { const char *what; std::vector<U1> program; std::vector<std::string> args; int status; } cases[] = {
        {"program that ends with 0", printing.bytes(), {"prog", "-q"}, 1},
        {"program that ends with 3", failing.bytes(), {"prog", "-q"}, 3},
        {"version line", {}, {"--version"}, 1},
    };
    for (const auto &c : cases) {
        dir.write("prog.w5obj", c.program);
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", build_path("w5vm")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_options options;
        options.cwd = dir.path;
        run_result r = run_program(argv, options);
        EXPECT_EQ(r.err, "w5vm: error: can't write standard output: No space left on device\n") << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

TEST(ProcessExit, FilesAreWrittenOutWhenCpu0EndsWhileAnotherCpuRuns)
{
    // CPU 0 writes a file through the file module without closing it, starts
    // a CPU that never ends, and ends itself: the process ends at once, with
    // the file's buffered text written.
    temp_dir dir;
    dir.write("w5vm/.keep", "");
    run_result r = assemble_and_run(dir, R"(.data
Q, 1, zero
@, *, 0
Q, 1, two
@, *, 2
B, 16, f_init
@, *, "file_init_state"
B, 16, f_open
@, *, "file_open"
B, 16, f_puts
@, *, "file_put_string"
B, 16, name
@, *, "out.txt"
B, 16, text
@, *, "written"
.dend
.code
loada, two, 0, 11
load, zero, 0, 20
load, zero, 1, 21
load, zero, 2, 23
load, f_init, 0, 1
intr0, 2, 0, 20, 1
load, f_open, 0, 1
intr0, 2, 0, 21, 1
load, f_puts, 0, 1
intr0, 2, 0, 23, 1
stpushi, 11
intr0, 3, 0, 20, 0
stpopi, 4
stpushb, 11
load, name, 0, 1
stpushi, 1
intr0, 3, 0, 21, 0
stpopi, 5
load, text, 0, 1
stpushi, 5
stpushi, 1
intr0, 3, 0, 23, 0
stpopi, 4
loadl, :forever, 2
intr1, 0, 2, 0, 0
intr0, 255, 20, 0, 0
:forever
jmp, :forever
.cend
)", {"-q", "-Mw5file"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(dir.read("w5vm/out.txt"), "written");
}

TEST(ProcessExit, CpuCountNoMachineCanRunIsRefused)
{
    object_builder b;
    exit_with(b, 0);
    run_result r = run_vm(b, {"-q", "-C", "50000000", "-S", "1"});
    std::string first = "max_cpu: cores set to: 50000000\nstack_size: stack size set to 1\n"
                        "ERROR: max_cpu more than this machine can run: at most ";
    EXPECT_EQ(r.out.rfind(first, 0), 0u) << r.out;
    EXPECT_TRUE(r.out.ends_with(" threads!\n")) << r.out;
    EXPECT_EQ(r.status, 1);
}

} // namespace
