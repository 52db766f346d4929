// Interrupt 0 end to end: programs built byte by byte, run by w5vm.
#include "lib-func/data_info.h"
#include "tests/support/vm_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Intr0Output, PrintsIntegersDoublesStringsAndTruncations)
{
    object_builder b;
    S8 text = b.var_string("hi there");
    S8 d = b.var_doubles({1.5});
    set_int(b, 1, -42);
    print_int(b, 1);
    b.op(OP_loadd, {d, 0, 2});
    int0(b, 5, 2);
    int0(b, 7);
    // Strings are passed by their offset in data memory, so the register gets the offset and not
    // the text.
    set_int(b, 3, text);
    int0(b, 6, 3);
    int0(b, 7);
    for (S8 v : {70000LL, 65535LL}) {
        set_int(b, 4, v);
        int0(b, 22, 4);
        int0(b, 7);
    }
    // All 32 low bits are set, which reads as -1 when signed. 65535 does the same for 16 bits
    // above.
    set_int(b, 4, 4294967295LL);
    int0(b, 23, 4);
    int0(b, 7);
    exit_with(b, 0);
    run_result r = run_vm(b);
    EXPECT_EQ(r.out, "-42\n1.5000000000\nhi there\n4464\n-1\n-1\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Intr0End, ExitCodeAndExitLine)
{
    object_builder b;
    exit_with(b, 3);
    run_result quiet = run_vm(b);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.status, 3);
    // The empty argument list replaces the default one, so this run is not silent and prints the
    // EXIT line. Other output comes before that line, so the test searches for it instead of
    // comparing everything.
    run_result loud = run_vm(b, {});
    EXPECT_NE(loud.out.find("\nEXIT\n"), std::string::npos) << loud.out;
    EXPECT_EQ(loud.status, 3);
}

TEST(Intr0Format, PrintsWithCheckedFormatsAndRefusesOthers)
{
    // One program serves both functions: integer register 1 holds -7 and double register 1 holds
    // 2.5, so the function number decides which of them is printed.
    auto program = [](U1 n, const std::string &format) {
        object_builder b;
        S8 f = b.var_string(format);
        S8 d = b.var_doubles({2.5});
        set_int(b, 1, -7);
        b.op(OP_loadd, {d, 0, 1});
        set_int(b, 2, f);
        int0(b, n, 1, 2);
        exit_with(b, 0);
        return b;
    };
    // The width of 4 includes the sign, so -7 becomes -007. The %% prints one percent sign and
    // does not count as a second conversion.
    run_result i = run_vm(program(20, "<%04d>%%"));
    EXPECT_EQ(i.out, "<-007>%");
    run_result f = run_vm(program(21, "%.1f"));
    EXPECT_EQ(f.out, "2.5");
    run_result bad = run_vm(program(20, "%s"));
    // Compares the start of the output, up to the position number, which is left open.
    EXPECT_EQ(bad.out.rfind("FATAL ERROR: print integer: bad format: conversion '%s' does not print an integer!\nepos: ", 0),
              0u)
        << bad.out;
    EXPECT_EQ(bad.status, 1);
    // The service has one value to print, so a second conversion would have nothing to take.
    run_result two = run_vm(program(21, "%f%f"));
    EXPECT_NE(two.out.find("FATAL ERROR: print double: bad format: more than one conversion!"), std::string::npos);
    EXPECT_EQ(two.status, 1);
}

TEST(Intr0Input, IntegersAndDoublesFromLines)
{
    object_builder b;
    S8 nine = b.var_doubles({9.0});
    for (U1 reg : {1, 2, 3}) {
        // 99 is not an expected result, so the 0 for the line "abc" must have been written by the
        // read.
        set_int(b, reg, 99);
        int0(b, 9, reg);
        print_int(b, reg);
    }
    b.op(OP_loadd, {nine, 0, 4});
    S8 second_read = 0;
    for (int read = 0; read < 2; read++) {
        second_read = b.here(); // the second read meets the end of input
        int0(b, 10, 4);
        int0(b, 5, 4);
        int0(b, 7);
    }
    exit_with(b, 0);
    run_options in;
    // Each read uses up its whole line: the "abc" after 12 is dropped, and the next line gives its
    // own 0. Hexadecimal is accepted, 0x10 being 16, and -2.25e1 is -22.5.
    in.input = "12abc\nabc\n0x10\n-2.25e1 rest\n";
    run_result r = run_vm(b, {"-q"}, in);
    // The failed second read prints its message with its own position, leaves -22.5 in the
    // register and lets the program go on to a normal end.
    EXPECT_EQ(r.out, "12\n0\n16\n-22.5000000000\ninput double: can't read!\nepos: " + std::to_string(second_read) +
                         "\n\n-22.5000000000\n");
    EXPECT_EQ(r.status, 0);
}

// There is no input, so the first read already fails. The register keeps 99 and the run still ends
// with 0.
TEST(Intr0Input, FailedIntegerReadLeavesTheRegister)
{
    object_builder b;
    set_int(b, 1, 99);
    S8 at = b.here();
    int0(b, 9, 1);
    print_int(b, 1);
    exit_with(b, 0);
    run_result r = run_vm(b);
    EXPECT_EQ(r.out, "input integer: can't read!\nepos: " + std::to_string(at) + "\n\n99\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Intr0Input, StringsStopAtLineEndLimitAndEndOfInput)
{
    object_builder b;
    // Nine x fill the buffer so that bytes a read leaves alone stay visible.
    S8 buf = b.var_string("xxxxxxxxx");
    set_int(b, 1, 5);
    set_int(b, 2, buf);
    for (int read = 0; read < 4; read++) {
        int0(b, 11, 1, 2);
        int0(b, 6, 2);
        int0(b, 7);
    }
    set_int(b, 1, 0); // a limit of 0 reads nothing
    int0(b, 11, 1, 2);
    exit_with(b, 0);
    run_options in;
    in.input = "abc\nabcdefg\n";
    run_result r = run_vm(b, {"-q"}, in);
    // The limit of 5 counts characters, and a read that reaches it writes no end byte: "abcde"
    // replaces the first five bytes, including the earlier end byte, and the four remaining x
    // follow. The third read takes the rest of that line, "fg", and the fourth meets the end of
    // input and leaves an empty string.
    EXPECT_EQ(r.out, "abc\nabcdexxxx\nfg\n\n");
}

TEST(Intr0Input, StringDestinationMustLieInDataMemory)
{
    // One offset lies just before data memory and one far behind its end.
    for (S8 offset : {-1LL, 1LL << 40}) {
        object_builder b;
        set_int(b, 1, 4);
        set_int(b, 2, offset);
        int0(b, 11, 1, 2);
        exit_with(b, 0);
        run_options in;
        in.input = "abc\n";
        run_result r = run_vm(b, {"-q"}, in);
        EXPECT_EQ(r.out.rfind("FATAL ERROR: input string: destination outside data memory!\nepos: ", 0), 0u) << r.out;
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Intr0Args, CountAndCopyProgramArguments)
{
    object_builder b;
    S8 buf = b.var_string(std::string(300, '#'));
    int0(b, 12, 1);
    print_int(b, 1);
    set_int(b, 2, buf);
    // The long argument is copied first, so the shorter "-q" prints correctly only if its copy
    // writes its own end byte over the old text.
    for (S8 index : {1, 0}) {
        set_int(b, 3, index);
        int0(b, 13, 3, 2);
        int0(b, 6, 2);
        int0(b, 7);
    }
    // With two arguments the last index is 1, so 2 is the first one refused.
    set_int(b, 3, 2);
    S8 out_of_range = b.here();
    int0(b, 13, 3, 2);
    exit_with(b, 0);
    std::string long_arg(254, 'a');
    // What follows -args belongs to the program, even a word that looks like an option of the
    // machine, so the count is 2.
    run_result r = run_vm(b, {"-q", "-args", "-q", long_arg});
    EXPECT_EQ(r.out, "2\n" + long_arg + "\n-q\n" + fatal_lines("ERROR: shell argument index out of range!", out_of_range));
    EXPECT_EQ(r.status, 1);

    // Without arguments the count is 0 and the program's first copy, of index 1, already fails.
    run_result none = run_vm(b);
    EXPECT_EQ(none.out.rfind("0\nERROR: shell argument index out of range!\nepos: ", 0), 0u) << none.out;
}

TEST(Intr0Args, CopyMustFitInDataMemory)
{
    object_builder b;
    set_int(b, 3, 0);
    // "word" needs 5 bytes, which would cover offsets -3 to 1: the range reaches into data memory
    // but starts before it.
    set_int(b, 2, -3);
    S8 at = b.here();
    int0(b, 13, 3, 2);
    exit_with(b, 0);
    run_result r = run_vm(b, {"-q", "-args", "word"});
    EXPECT_EQ(r.out, fatal_lines("FATAL ERROR: shell argument: destination outside data memory!", at));
    EXPECT_EQ(r.status, 1);
}

TEST(Intr0Stack, StateAndEmptyCheck)
{
    object_builder b;
    int0(b, 14);
    // The same check runs twice: here the stack is empty and the program goes on, after the push
    // it ends the CPU.
    int0(b, 26);
    set_int(b, 1, 1);
    b.op(OP_stpushb, {1});
    int0(b, 14);
    S8 at = b.here();
    int0(b, 26);
    exit_with(b, 0);
    run_result r = run_vm(b);
    // The pointer's value is not known in advance, so the test looks for the fixed text around it.
    size_t empty = r.out.find("\nstack is empty!\n\nstack pointer sp: ");
    size_t data = r.out.find("\nstack has data!\n\n" + fatal_lines("ERROR: stack has data! Stack should be empty!", at));
    EXPECT_EQ(r.out.rfind("stack pointer sp: ", 0), 0u) << r.out;
    EXPECT_NE(empty, std::string::npos) << r.out;
    EXPECT_NE(data, std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST(Intr0Doubles, UnusableValuesSetTheFlag)
{
    const F8 inf = std::numeric_limits<F8>::infinity();
    object_builder b;
    // The smallest subnormal and the smallest normal value are both here to pin the border between
    // unusable and usable. The zeros at the end of the expected text also show that the flag is
    // cleared again after a 1.
    S8 values = b.var_doubles({1.0, inf, -inf, std::nan(""), std::numeric_limits<F8>::denorm_min(), 0.0,
                               std::numeric_limits<F8>::min()});
    for (S8 i = 0; i < 7; i++) {
        // Doubles take 8 bytes, so value 4 is at offset 32 from the start of the array.
        b.op(OP_loadd, {values, 8 * i, 1});
        int0(b, 251, 1);
        int0(b, 252, 2);
        int0(b, 4, 2);
    }
    exit_with(b, 0);
    EXPECT_EQ(run_vm(b).out, "0111100");
}

TEST(Intr0Fatal, JitPlaceholdersAndUnknownNumbers)
{
    struct { U1 n; std::string message; } cases[] = {
        {253, "FATAL ERROR: no JIT compiler: can't compile!"},
        {254, "FATAL ERROR: no JIT compiler: can't execute!"},
        {27, "FATAL ERROR: INTR0: 27 does not exist!"},
        {250, "FATAL ERROR: INTR0: 250 does not exist!"},
    };
    for (auto &c : cases) {
        object_builder b;
        set_int(b, 1, 5);
        // Taken just before the failing instruction is added, since the report names that
        // instruction's position.
        S8 at = b.here();
        int0(b, c.n, 1);
        exit_with(b, 0);
        run_result r = run_vm(b);
        EXPECT_EQ(r.out, fatal_lines(c.message, at)) << int(c.n);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Intr0Strings, MustLieInDataMemory)
{
    for (S8 offset : {-1LL, 1LL << 50}) {
        object_builder b;
        b.var_string("x");
        set_int(b, 1, offset);
        S8 at = b.here();
        int0(b, 6, 1);
        exit_with(b, 0);
        run_result r = run_vm(b);
        EXPECT_EQ(r.out, fatal_lines("FATAL ERROR: print string: string outside data memory or without end!", at));
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Intr0Clock, StopWatchClockAndMachineValues)
{
    object_builder b;
    int0(b, 25, 1); // no start: measured from the zero time
    print_int(b, 1);
    int0(b, 24);
    set_int(b, 2, 1);
    // A delay of 1 ms between start and stop gives the second measurement a known lower bound.
    int0(b, 8, 2);
    int0(b, 25, 1);
    print_int(b, 1);
    int0(b, 17, 3, 4, 5);
    int0(b, 18, 6, 7, 8);
    int0(b, 19, 9);
    int0(b, 15, 10);
    // Register 11 starts at 9 so that the 0 from function 16 is seen to be written.
    set_int(b, 11, 9);
    int0(b, 16, 11);
    for (U1 reg = 3; reg <= 11; reg++) print_int(b, reg);
    exit_with(b, 0);
    run_result r = run_vm(b, {});
    // This run is not silent, so whatever is printed before the first timer line is cut off and
    // the DELAY line is part of the pattern.
    std::string out = r.out.substr(r.out.find("TIMER ms: "));
    long long since_epoch = 0, elapsed = 0;
    long long v[9];
    double first = 0, second = 0;
    ASSERT_EQ(std::sscanf(out.c_str(),
                          "TIMER ms: %lf\n%lld\nDELAY\nTIMER ms: %lf\n%lld\n%lld\n%lld\n%lld\n%lld\n%lld\n%lld\n%lld\n%lld\n%lld",
                          &first, &since_epoch, &second, &elapsed, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                          &v[8]),
              13)
        << out;
    EXPECT_GT(since_epoch, 1600000000000LL);
    // The register gets the milliseconds rounded up to a whole number, so a printed 1.2 would be
    // stored as 2.
    EXPECT_EQ(since_epoch, static_cast<long long>(std::ceil(first)));
    EXPECT_GE(second, 1.0);
    EXPECT_EQ(elapsed, static_cast<long long>(std::ceil(second)));
    // Registers 3 to 5 hold hour, minute and second. A second of 60 is allowed for a leap second.
    EXPECT_TRUE(v[0] >= 0 && v[0] <= 23 && v[1] >= 0 && v[1] <= 59 && v[2] >= 0 && v[2] <= 60);
    EXPECT_TRUE(v[3] >= 2024 && v[4] >= 1 && v[4] <= 12 && v[5] >= 1 && v[5] <= 31);
    EXPECT_TRUE(v[6] >= 0 && v[6] <= 6);
    // max_cpu, which is 9 when no option changes it.
    EXPECT_EQ(v[7], 9);
    EXPECT_EQ(v[8], 0);
}

} // namespace
