// What sets w5vm-bounds apart from w5vm besides the access check: version,
// usage text, banner, defaults, no program arguments, the descriptor table,
// the loader's candidates and fatal ends without the "epos" line.
#include "lib-func/data_info.h"
#include "format/opcodes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_program.h"

#include <gtest/gtest.h>

namespace {

// Compared as a whole with standard output, so any change to the VM's usage text has to be made
// here too.
const std::string usage = "w5vm <program> [-C cpu_cores] [-S stacksize] [-q]\n"
                          "-C cores : set maximum of threads that can be run\n"
                          "-S stacksize : set the stack size\n"
                          "-q : quiet run, don't show welcome messages\n"
                          "\n"
                          "1.0.5 (C) 2017-2025 the w5 developers\n";

run_result run_bounds(const object_builder &b, const std::vector<std::string> &args = {"-q"},
                      const run_options &options = {})
{
    return run_vm_named("w5vm-bounds", b.bytes(), args, options);
}

object_builder exiting_program(S8 code)
{
    object_builder b;
    exit_with(b, code);
    return b;
}

TEST(BoundsBuild, UsageText)
{
    run_result bare = run_program({build_path("w5vm-bounds")});
    EXPECT_EQ(bare.out, usage);
    EXPECT_EQ(bare.status, 1);
    // The program itself would end with 0, so status 1 shows that it was not run.
    run_result help = run_bounds(exiting_program(0), {"--help"});
    EXPECT_EQ(help.out, usage);
    EXPECT_EQ(help.status, 1);
}

TEST(BoundsBuild, BannerAndDefaultOfFiveCpus)
{
    object_builder b;
    // Function 15 leaves the number of CPUs in register 1, which the program then prints.
    b.op(OP_intr0, {15, 1, 0, 0});
    print_int(b, 1);
    exit_with(b, 0);
    // The explicit empty list replaces the default "-q"; a quiet run would show no banner.
    run_result r = run_bounds(b, {});
    ASSERT_EQ(r.status, 0) << r.out;
    // The compared part stops at "compiled with: ", since the text after it depends on the
    // compiler.
    const std::string head = "w5vm - 1.0.5 - (C) 2017-2025 the w5 developers\n"
                             ">>> supermodified <<<\n"
                             "CPU cores: 5 (STATIC)\n"
                             "internal type check: S8 = 8 bytes, F8 = 8 bytes. All OK!\n"
                             "compiled with: ";
    EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
    size_t build = r.out.find("\nbuild on: ");
    ASSERT_NE(build, std::string::npos) << r.out;
    // The first 11 is the length of "\nbuild on: ", the second skips 11 characters of build date,
    // the length of a __DATE__ string. The 45 characters after that are exactly the expected text.
    EXPECT_EQ(r.out.substr(build + 11 + 11, 45), "\n>> boundscheck <<\nmachine: little endianess\n") << r.out;
    // The program's own 5 must agree with the 5 in the banner.
    EXPECT_NE(r.out.find("\n5\nEXIT\n"), std::string::npos) << r.out;
}

// "-args" hands the later arguments to the program, as in w5vm, though the
// usage text does not show it.
TEST(BoundsBuild, ProgramsReceiveTheirArguments)
{
    object_builder b;
    S8 buffer = b.var_string(std::string(255, ' '));
    b.op(OP_intr0, {12, 1, 0, 0});
    print_int(b, 1);
    set_int(b, 2, 1);
    set_int(b, 3, buffer);
    b.op(OP_intr0, {13, 2, 3, 0});
    b.op(OP_intr0, {6, 3, 0, 0});
    exit_with(b, 0);
    run_result r = run_bounds(b, {"-q", "-args", "-q", "foo"});
    EXPECT_EQ(r.out, "2\nfoo");
    EXPECT_EQ(r.status, 0);
}

TEST(BoundsBuild, DescriptorTableHolds2048Variables)
{
    // The largest count that fits, and one more.
    for (int count : {2048, 2049}) {
        object_builder b;
        // Each variable is one byte long, so variable i lies at address i.
        for (int i = 0; i < count; i++) b.var(BYTE, {i & 0xFF});
        // Address 2047 holds 2047 & 0xFF = 255, the value expected below. With 2049 variables the
        // run ends with the error before any of this is executed.
        set_int(b, 1, 2047);
        set_int(b, 2, 0);
        b.op(OP_pushb, {1, 2, 3});   // the last of the 2048 variables
        print_int(b, 3);
        exit_with(b, 0);
        run_result r = run_bounds(b);
        EXPECT_EQ(r.out, count == 2048 ? "255\n" : "ERROR: too many variables: the table holds 2048!\n");
        EXPECT_EQ(r.status, count == 2048 ? 0 : 1);
    }
}

// Unlike run_bounds, this keeps the working directory and HOME apart and leaves it to the caller
// to put prog files in them.
run_result run_in(const temp_dir &cwd, const temp_dir &home, const std::vector<std::string> &args)
{
    std::vector<std::string> argv{build_path("w5vm-bounds"), "prog"};
    argv.insert(argv.end(), args.begin(), args.end());
    run_options options;
    options.cwd = cwd.path;
    options.env = {"HOME=" + home.path};
    return run_program(argv, options);
}

// The sandbox is searched as by w5vm; a missing program is named as ever,
// by its candidates in the current directory.
TEST(BoundsBuild, LoaderLooksInTheSandboxTooAndNamesTheCurrentDirectory)
{
    temp_dir cwd, home;
    home.write("w5vm/prog/prog.w5obj", exiting_program(4).bytes());
    run_result found = run_in(cwd, home, {"-q"});
    EXPECT_EQ(found.out, "");
    EXPECT_EQ(found.status, 4);
    temp_dir empty_home;
    run_result missing = run_in(cwd, empty_home, {"-q"});
    EXPECT_EQ(missing.out, "ERROR: can't open packed object file 'prog.w5obj.bz2'!\n"
                           "ERROR: and can't open object file 'prog.w5obj'!\n");
    EXPECT_EQ(missing.status, 1);
}

TEST(BoundsBuild, UnpacksWithoutNotice)
{
    temp_dir cwd;
    object_builder b;
    set_int(b, 1, 7);
    print_int(b, 1);
    exit_with(b, 0);
    cwd.write("prog.w5obj", b.bytes());
    pack_file(cwd, "prog.w5obj");
    // Run without "-q" on purpose: in a quiet run a missing notice would prove nothing.
    run_result r = run_in(cwd, cwd, {"-C", "1"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("loading packed object file"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n7\nEXIT\n"), std::string::npos) << r.out;
    // pack_file removed the plain file, so its absence now shows that the loader did not leave an
    // unpacked copy behind.
    EXPECT_FALSE(cwd.exists("prog.w5obj"));
    EXPECT_TRUE(cwd.exists("prog.w5obj.bz2"));
}

TEST(BoundsBuild, FatalEndsPrintNoPosition)
{
    struct fatal_case {
        const char *what;
        // A plain function pointer, so the lambdas below must not capture anything.
        void (*code)(object_builder &);
        std::string out;
    };
    const fatal_case cases[] = {
        {"handler error",
         [](object_builder &b) {
             // Register 2 is left unset and counts as 0, which makes the division 5 / 0.
             set_int(b, 1, 5);
             b.op(OP_divi, {1, 2, 3});
         },
         "FATAL ERROR: divi: division by zero!\n"},
        {"return without a call", [](object_builder &b) { b.op(OP_rts); }, "ERROR: jumpstack empty, no more rts!\n"},
        {"unknown interrupt 0 function", [](object_builder &b) { b.op(OP_intr0, {27, 0, 0, 0}); },
         "FATAL ERROR: INTR0: 27 does not exist!\n"},
        {"unknown interrupt 1 function", [](object_builder &b) { b.op(OP_intr1, {9, 0, 0, 0}); },
         "FATAL ERROR: INTR1: 9 does not exist!\n"},
        {"no free CPU", [](object_builder &b) { b.op(OP_intr1, {0, 0, 0, 0}); }, "ERROR: can't start new CPU core!\n"},
    };
    for (const auto &c : cases) {
        object_builder b;
        c.code(b);
        // Should a case fail to stop the VM, this ends the run with 0 and the status check below
        // catches it.
        exit_with(b, 0);
        // With one core the program's own CPU takes the only place, which is what makes the "no
        // free CPU" case fail to start another.
        run_result r = run_bounds(b, {"-q", "-C", "1"});
        // The whole output is compared, so an added "epos" line would fail the test. The line
        // about the cores appears even with "-q".
        EXPECT_EQ(r.out, "max_cpu: cores set to: 1\n" + c.out) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
    }
}

// The same misaligned, overflowing accesses run unchecked on the ordinary VM;
// the loads alone and as the first of a compare and a jmpi on the loaded register.
TEST(BoundsBuild, OrdinaryBuildDoesNotCheck)
{
    for (bool branched : {false, true}) {
        object_builder b;
        S8 words = b.var(WORD, {0x0102, 0x0304});
        b.var(BYTE, {9});
        auto load = [&](U1 op) {
            b.op(op, {1, 2, 3});
            if (!branched) return;
            b.op(OP_lsi, {3, 2, 4});
            b.op(OP_jmpi, {4, b.here() + 10});
        };
        set_int(b, 1, words);
        set_int(b, 2, 1);
        load(OP_pushw);
        print_int(b, 3);
        set_int(b, 2, 4);
        load(OP_pushb);
        print_int(b, 3);
        exit_with(b, 0);
        run_result ordinary = run_vm(b);
        EXPECT_EQ(ordinary.out, "1025\n9\n") << branched;
        EXPECT_EQ(ordinary.status, 0);
        run_result bounds = run_bounds(b);
        EXPECT_EQ(bounds.out,
                  "memory_bounds: FATAL ERROR: variable access not on word bound, address: 0, offset: 1!\n")
            << branched;
        EXPECT_EQ(bounds.status, 1);
    }
}

} // namespace
