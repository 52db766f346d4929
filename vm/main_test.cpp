// The w5vm command line, banner and the interrupt-signal question, end to end.
#include "format/opcodes.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string usage = "w5vm <program> [-C cpu_cores] [-S stacksize] [-q] <-args> <cmd args>\n"
                          "-C cores : set maximum of threads that can be run\n"
                          "-S stacksize : set the stack size\n"
                          "-q : quiet run, don't show welcome messages\n"
                          "\n"
                          "program arguments for the program must be set by '-args':\n"
                          "w5vm programname -args foo bar\n"
                          "1.0.15 (C) 2017-2025 the w5 developers\n";

object_builder exiting_program(S8 code)
{
    object_builder b;
    exit_with(b, code);
    return b;
}

TEST(CommandLine, UsageText)
{
    EXPECT_EQ(run_program({build_path("w5vm")}).out, usage);
    EXPECT_EQ(run_program({build_path("w5vm")}).status, 1);
    for (const char *option : {"-?", "--help"}) {
        run_result r = run_vm(exiting_program(0), {option});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.out, usage) << option;
    }
}

// Standard error adds every option to the usage text, in both VMs.
TEST(CommandLine, UsageAddsTheFullOptionListOnStandardError)
{
    for (const char *vm : {"w5vm", "w5vm-bounds"}) {
        for (std::vector<std::string> args : {std::vector<std::string>{}, {"--help"}, {"prog", "-?"}}) {
            std::vector<std::string> argv{build_path(vm)};
            argv.insert(argv.end(), args.begin(), args.end());
            run_result r = run_program(argv);
            EXPECT_EQ(r.status, 1) << vm;
            ASSERT_EQ(r.err.rfind("options:\n", 0), 0u) << vm << ": " << r.err;
            for (const char *option : {"  -C cores ", "  -S stacksize ", "  -q ", "  --quiet ", "  -J ", "  -T [count] ",
                                       "  -P ", "  -Mmodule ", "  -args arg... ", "  -?, --help ", "  --version "})
                EXPECT_NE(r.err.find(option), std::string::npos) << vm << " lists " << option;
        }
    }
}

TEST(CommandLine, VersionLine)
{
    for (auto [vm, line] : {std::pair{"w5vm", "w5vm 1.0.15\n"}, std::pair{"w5vm-bounds", "w5vm-bounds 1.0.5\n"}}) {
        run_result r = run_program({build_path(vm), "--version"});
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), line);
        EXPECT_EQ(r.status, 0) << vm;
    }
    // After the program name it is an argument like any other: not acted upon.
    run_result r = run_vm(exiting_program(3), {"-q", "--version"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 3);
}

struct option_case {
    std::vector<std::string> args;
    std::string out;
};

// The outputs say nothing of missing_program being absent, because main scans the whole command
// line before it loads the program.
TEST(CommandLine, OptionErrorsStopBeforeTheBanner)
{
    // A missing or non-numeric value is read as 0 and refused as such. 4611686018427387904 is
    // 2^62, and four times that is 2^64, which would wrap to 0 in 64 bits, so a test of the
    // wrapped product would miss it. An argument of 255 characters is one too long; 254 are
    // accepted below.
    const option_case cases[] = {
        {{"-C", "0"}, "max_cpu: cores set to: 0\nERROR: max_cpu less than 1 core!\n"},
        {{"-C", "-2"}, "max_cpu: cores set to: -2\nERROR: max_cpu less than 1 core!\n"},
        {{"-C", "abc"}, "max_cpu: cores set to: 0\nERROR: max_cpu less than 1 core!\n"},
        {{"-C"}, "max_cpu: cores set to: 0\nERROR: max_cpu less than 1 core!\n"},
        {{"-S", "0"}, "stack_size: stack size set to 0\nERROR: stack size is 0!\n"},
        {{"-S"}, "stack_size: stack size set to 0\nERROR: stack size is 0!\n"},
        {{"-S", "-64"}, "stack_size: stack size set to -64\nERROR: stack size is negative!\n"},
        {{"-C", "4611686018427387904", "-S", "4"},
         "max_cpu: cores set to: 4611686018427387904\nstack_size: stack size set to 4\n"
         "ERROR: max_cpu * stack_size too big: 4611686018427387904 * 4!\n"},
        {{"-args", std::string(255, 'a')}, "ERROR: shell argument: '" + std::string(255, 'a') + "' too long!\n"},
        {{"-Mno_such_module_here"}, "error load module no_such_module_here.so!\nEXIT!\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv{build_path("w5vm"), "missing_program"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run_program(argv);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
}

// The set-to lines are printed even with -q. The value +4096x is read as 4096: the sign is
// accepted and the x ends the number.
TEST(CommandLine, QuietRunShowsOnlyTheSetToLines)
{
    run_result r = run_vm(exiting_program(2), {"-q", "-C", "2", "-S", "+4096x"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "max_cpu: cores set to: 2\nstack_size: stack size set to 4096\n");
}

// An argument that looks like an option but is none is ignored, as before,
// with a warning that names the closest option. Values of -C and -S and
// program arguments are no options.
TEST(CommandLine, UnknownOptionsAreNamedWithTheClosestOne)
{
    struct { std::vector<std::string> args; std::string err; int status; } cases[] = {
        {{"-q", "-j"}, "w5vm: warning: unknown option '-j'; did you mean '-J'?\n", 3},
        {{"-q", "--quite", "-x"},
         "w5vm: warning: unknown option '--quite'; did you mean '--quiet'?\nw5vm: warning: unknown option '-x'\n", 3},
        {{"-q", "-arg", "a"}, "w5vm: warning: unknown option '-arg'; did you mean '-args'?\n", 3},
        {{"-q", "-M"}, "w5vm: warning: -M without a module name: write -Mname\n", 3},
        {{"-q", "--version"}, "w5vm: warning: --version is an option only as the only argument\n", 3},
        {{"-q", "-C", "-3"}, "", 1},
        {{"-q", "-S", "-1"}, "", 1},
        {{"-q", "-C", "4", "-S", "4096", "-T", "-P"}, "", 3},
        {{"-q", "-args", "-j", "--quite"}, "", 3},
    };
    for (const auto &c : cases) {
        run_result r = run_vm(exiting_program(3), c.args);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args[1];
        if (c.err.empty()) {
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << c.args[1] << ": " << r.err;
        }
        EXPECT_EQ(r.status, c.status) << c.args[1];
    }
    run_result bounds = run_vm_named("w5vm-bounds", exiting_program(0).bytes(), {"-Q"});
    EXPECT_EQ(bounds.err, "w5vm-bounds: warning: unknown option '-Q'; did you mean '-q'?\n");
}

// A program that prints its argument count and then each argument.
object_builder argument_printer()
{
    object_builder b;
    // Room for the longest argument accepted, 254 characters, and one byte more.
    S8 buffer = b.var_string(std::string(255, ' '));
    // Register 1 receives the argument count, register 2 counts up from 0 and register 3 holds the
    // buffer's address. The loop tests before its body, so without arguments only the count 0 is
    // printed.
    b.op(OP_intr0, {12, 1, 0, 0});
    print_int(b, 1);
    set_int(b, 2, 0);
    set_int(b, 3, buffer);
    S8 loop = b.here();
    b.op(OP_lsi, {2, 1, 4});
    b.op(OP_noti, {4, 4});
    // The target 0 is filled in by patch once the position after the loop is known. Register 4
    // holds the negated comparison, so the jump is taken when the counter reaches the count.
    S8 leave = b.op(OP_jmpi, {4, 0});
    b.op(OP_intr0, {13, 2, 3, 0});
    b.op(OP_intr0, {6, 3, 0, 0});
    b.op(OP_intr0, {7, 0, 0, 0});
    set_int(b, 5, 1);
    b.op(OP_addi, {2, 5, 2});
    b.op(OP_jmp, {loop});
    b.patch(leave, 1, b.here());
    exit_with(b, 0);
    return b;
}

TEST(CommandLine, ProgramArguments)
{
    // Only the first -args is taken by the VM; what follows, even -q and a second -args, goes to
    // the program, which therefore counts 3.
    run_result r = run_vm(argument_printer(), {"-q", "-args", "-q", "word", "-args"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "3\n-q\nword\n-args\n");

    // Without -q before -args the program's -q does not silence the VM.
    r = run_vm(argument_printer(), {"-args", "-q"});
    EXPECT_NE(r.out.find(">>> superpowered <<<"), std::string::npos);
    EXPECT_NE(r.out.find("\n1\n-q\nEXIT\n"), std::string::npos) << r.out;

    // Forty arguments, a0 to a39, are given and 32 are kept: a31 is the last, and the rest are
    // dropped without an error.
    std::vector<std::string> many{"-q", "-args"};
    for (int i = 0; i < 40; i++) many.push_back(std::string("a").append(std::to_string(i)));
    r = run_vm(argument_printer(), many);
    EXPECT_EQ(r.out.substr(0, 3), "32\n");
    EXPECT_NE(r.out.find("\na31\n"), std::string::npos);
    EXPECT_EQ(r.out.find("a32"), std::string::npos);

    r = run_vm(argument_printer(), {"-q", "-args", std::string(254, 'b')});
    EXPECT_EQ(r.out, "1\n" + std::string(254, 'b') + "\n");
}

TEST(CommandLine, Banner)
{
    run_result r = run_vm(exiting_program(0), {"-C", "3"});
    ASSERT_EQ(r.status, 0);
    const std::string head = "max_cpu: cores set to: 3\n"
                             "w5vm - 1.0.15 - (C) 2017-2025 the w5 developers\n"
                             ">>> superpowered <<<\n"
                             "CPU cores: 3 (STATIC)\n"
                             "internal type check: S8 = 8 bytes, F8 = 8 bytes. All OK!\n"
                             "compiled with: ";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    // The compiler text and the build date differ between builds, so they are not compared: the
    // offset skips 11 characters of label, line end included, and 11 of date, and the 28 after
    // them must match.
    size_t build = r.out.find("\nbuild on: ");
    ASSERT_NE(build, std::string::npos);
    EXPECT_EQ(r.out.substr(build + 11 + 11, 28), "\n\nmachine: little endianess\n") << r.out;
}

TEST(CommandLine, NumbersAreReadUpToTheFirstNonDigit)
{
    // 64k is 64, not 65536. The last number does not fit 64 bits and becomes 9223372036854775807;
    // with one core the product of cores and stack size still fits, so the options pass and the
    // loader refuses the data size.
    const option_case cases[] = {
        {{"-C", "3abc"}, "max_cpu: cores set to: 3\n"},
        {{"-C", "+2", "-S", "64k"}, "max_cpu: cores set to: 2\nstack_size: stack size set to 64\n"},
        {{"-C", "1", "-S", "99999999999999999999"},
         "max_cpu: cores set to: 1\nstack_size: stack size set to 9223372036854775807\n"
         "ERROR: data_mem_size to big: 9223372036854775807, must be less than: 4294967296!\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run_vm(exiting_program(0), args).out, c.out) << c.args[1];
    }
}

} // namespace

// The flag is the first variable, at address 0, so load with an offset makes constants: flag + 1
// is the 1 stored in the flag and flag + 7 the exit code. CPU 1 stores the flag only after it
// takes the lock, so the lock is held by the time CPU 0 leaves its wait loop.
TEST(Shutdown, EndOfCpu0DoesNotWaitForALockHeldByAnotherCpu)
{
    // CPU 1 takes the data lock, raises a flag and never lets go; CPU 0 waits
    // for the flag and ends with code 7. The VM must exit all the same.
    const char *source = R"(.data
Q, 1, flag
@, 0, 0
.dend
.code
loadl, :worker, 1
intr1, 0, 1, 0, 0
load, flag, 0, 2
:wait
pushqw, 2, 0, 3
noti, 3, 4
jmpi, 4, :wait
load, flag, 7, 5
intr0, 255, 5, 0, 0
:worker
intr1, 2, 0, 0, 0
load, flag, 1, 6
load, flag, 0, 2
pullqw, 6, 2, 0
:forever
jmp, :forever
.cend
)";
    temp_dir dir;
    run_options options;
    // Turns a VM that waits for the lock into a failed test instead of one that hangs.
    options.timeout_seconds = 20;
    run_result r = assemble_and_run(dir, source, {"-q"}, options);
    EXPECT_EQ(r.status, 7) << r.out;
}
