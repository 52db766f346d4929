// Interrupt 1 end to end: CPUs on threads, join, the data lock. Workers
// that must outlive a check wait for a flag that CPU 0 sets afterwards, so
// every result is fixed whatever the threads' timing.
#include "lib-func/data_info.h"
#include "tests/support/vm_services.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

size_t count_of(const std::string &out, const std::string &text)
{
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) n++;
    return n;
}

// regi[reg] = the quadword at address.
void load_quad(object_builder &b, S8 address, U1 reg) { b.op(OP_loada, {address, 0, reg}); }

// The quadword at address = regi[reg] (uses registers 250 and 251).
void store_quad(object_builder &b, U1 reg, S8 address)
{
    set_int(b, 250, address);
    set_int(b, 251, 0);
    b.op(OP_pullqw, {reg, 250, 251});
}

// Loops until the quadword at flag is not 0 (uses register 249).
void wait_for(object_builder &b, S8 flag)
{
    S8 loop = b.here();
    load_quad(b, flag, 249);
    b.op(OP_noti, {249, 249});
    b.op(OP_jmpi, {249, loop});
}

// regi[reg] = a code position given later with place().
struct label_use {
    S8 at;
};
label_use position_of_later(object_builder &b, U1 reg)
{
    S8 at = b.here();
    set_int(b, reg, 0);
    return {at};
}
void place(object_builder &b, label_use use) { b.patch(use.at, 0, b.here()); }

void end_cpu_with(object_builder &b, S8 code)
{
    set_int(b, 248, code);
    int1(b, 255, 248);
}

TEST(Intr1Cpus, CounterUnderTheLockCountsExactly)
{
    const S8 workers = 8, rounds = 20000;
    object_builder b;
    S8 counter = b.var(QUADWORD, {0});
    S8 go = b.var(QUADWORD, {0});
    label_use worker = position_of_later(b, 10);
    for (S8 i = 0; i < workers; i++) int1(b, 0, 10);
    set_int(b, 1, 1);
    store_quad(b, 1, go); // all workers count at once
    int1(b, 1);
    load_quad(b, counter, 3);
    print_int(b, 3);
    exit_with(b, 0);

    place(b, worker);
    wait_for(b, go);
    set_int(b, 1, counter);
    set_int(b, 2, 0);
    set_int(b, 4, 0);
    set_int(b, 5, rounds);
    set_int(b, 6, 1);
    S8 loop = b.here();
    int1(b, 2);
    b.op(OP_pushqw, {1, 2, 3});
    b.op(OP_addi, {3, 6, 3});
    b.op(OP_pullqw, {3, 1, 2});
    int1(b, 3);
    b.op(OP_inclsijmpi, {4, 5, loop});
    end_cpu_with(b, 0);

    run_result r = run_vm(b);
    for (S8 i = 1; i <= workers; i++)
        EXPECT_EQ(count_of(r.out, "current CPU: 0, starts new CPU: " + std::to_string(i) + "\n"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "thread EXIT\n"), static_cast<size_t>(workers));
    ASSERT_GE(r.out.size(), 8u);
    EXPECT_EQ(r.out.substr(r.out.size() - 8), "\n160000\n") << r.out;
    EXPECT_EQ(r.status, 0);
}

// Loops until the quadword at regi[base] + regi[offset] is not 0 (uses register 249).
void wait_for_at(object_builder &b, U1 base, U1 offset)
{
    S8 loop = b.here();
    b.op(OP_pushqw, {base, offset, 249});
    b.op(OP_noti, {249, 249});
    b.op(OP_jmpi, {249, loop});
}

TEST(Intr1Cpus, StartDoesNotWaitForTheLockTheNewCpuTakes)
{
    // Starters 1 to 4 start workers one after another. Each worker takes the
    // data lock as its first step and holds it until its starter, back from
    // the start, raises the worker's flag. A start that still waits for the
    // lock once its worker runs hangs the machine; the starters' own uses of
    // the lock make the two meet there often.
    const S8 starters = 4, rounds = 400;
    object_builder b;
    S8 go = b.var(QUADWORD, {0, 0, 0, 0, 0});
    S8 done = b.var(QUADWORD, {0, 0, 0, 0, 0});
    label_use starter = position_of_later(b, 10);
    for (S8 k = 1; k <= starters; k++) {
        set_int(b, 1, 8 * k);
        b.op(OP_stpushi, {1});
        int1(b, 0, 10);
        b.op(OP_stpopi, {1});
    }
    int1(b, 1);
    set_int(b, 1, 7);
    print_int(b, 1);
    exit_with(b, 0);

    // A starter: its flags are at go and done + the offset on its stack.
    place(b, starter);
    b.op(OP_stpopi, {2});
    b.op(OP_stpushi, {2}); // handed on to each worker
    set_int(b, 3, go);
    set_int(b, 4, done);
    set_int(b, 5, 0);
    set_int(b, 6, 1);
    set_int(b, 20, 0);
    set_int(b, 21, rounds);
    set_int(b, 25, starters);
    label_use worker = position_of_later(b, 11);
    // A worker that has raised its flag may still be ending, slowly under a
    // sanitizer: start the next one only while a CPU is free for every starter.
    S8 loop = b.here();
    int1(b, 5, 24);
    b.op(OP_lsi, {24, 25, 26});
    b.op(OP_jmpi, {26, loop});
    b.op(OP_pullqw, {5, 4, 2});
    int1(b, 0, 11);
    b.op(OP_pullqw, {6, 3, 2});
    wait_for_at(b, 4, 2);
    b.op(OP_inclsijmpi, {20, 21, loop});
    end_cpu_with(b, 0);

    place(b, worker);
    int1(b, 2);
    b.op(OP_stpopi, {2});
    set_int(b, 3, go);
    set_int(b, 4, done);
    set_int(b, 5, 0);
    set_int(b, 6, 1);
    wait_for_at(b, 3, 2);
    b.op(OP_pullqw, {5, 3, 2});
    int1(b, 3);
    b.op(OP_pullqw, {6, 4, 2});
    end_cpu_with(b, 0);

    run_options limited;
    limited.timeout_seconds = 120;
    run_result r = run_vm(b, {"-q", "-C", "16"}, limited);
    EXPECT_EQ(count_of(r.out, "thread EXIT\n"), static_cast<size_t>(starters * (rounds + 1)));
    ASSERT_GE(r.out.size(), 2u);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "7\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Intr1Cpus, FreeCountOwnNumbersAndStackCopy)
{
    object_builder b;
    S8 flag = b.var(QUADWORD, {0});
    S8 numbers = b.var(QUADWORD, {-1, -1, -1, -1});
    S8 popped = b.var(QUADWORD, {0, 0, 0, 0});
    label_use worker = position_of_later(b, 10);
    set_int(b, 1, 42);
    b.op(OP_stpushi, {1});
    for (int i = 0; i < 3; i++) int1(b, 0, 10);
    b.op(OP_stpopi, {2}); // the caller's own copy, replaced before the workers look
    set_int(b, 1, 99);
    b.op(OP_stpushi, {1});
    int1(b, 5, 3);
    print_int(b, 3);
    int1(b, 4, 3);
    print_int(b, 3);
    set_int(b, 1, 1);
    store_quad(b, 1, flag);
    int1(b, 1);
    int1(b, 5, 3);
    print_int(b, 3);
    for (S8 i = 1; i <= 3; i++) {
        load_quad(b, numbers + 8 * i, 3);
        print_int(b, 3);
        load_quad(b, popped + 8 * i, 3);
        print_int(b, 3);
    }
    exit_with(b, 0);

    place(b, worker);
    wait_for(b, flag);
    int1(b, 4, 1);
    set_int(b, 2, 8);
    b.op(OP_muli, {1, 2, 2});
    set_int(b, 3, numbers);
    b.op(OP_pullqw, {1, 3, 2});
    b.op(OP_stpopi, {4});
    set_int(b, 3, popped);
    b.op(OP_pullqw, {4, 3, 2});
    end_cpu_with(b, 0);

    run_result r = run_vm(b);
    // 5 free while CPU 0 and the three workers run, CPU 0's own number, 8 free after the join.
    EXPECT_NE(r.out.find("current CPU: 0, starts new CPU: 3\n5\n0\n"), std::string::npos) << r.out;
    std::string tail = "8\n1\n42\n2\n42\n3\n42\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(Intr1Cpus, EndedCpuIsChosenAgainAndJoinReturns)
{
    object_builder b;
    label_use worker = position_of_later(b, 10);
    int1(b, 1); // nothing started: one look
    for (int i = 0; i < 2; i++) {
        int1(b, 0, 10);
        int1(b, 1);
    }
    label_use failing = position_of_later(b, 11);
    int1(b, 0, 11);
    int1(b, 1);
    set_int(b, 1, 5);
    print_int(b, 1);
    exit_with(b, 0);
    place(b, worker);
    end_cpu_with(b, 0);
    place(b, failing);
    int1(b, 6); // unknown function: a fatal end
    run_result r = run_vm(b);
    EXPECT_EQ(r.out.rfind("JOINING THREADS...\ncurrent CPU: 0, starts new CPU: 1\n", 0), 0u) << r.out;
    EXPECT_EQ(count_of(r.out, "current CPU: 0, starts new CPU: 1\n"), 3u) << r.out;
    EXPECT_EQ(count_of(r.out, "FATAL ERROR: INTR1: 6 does not exist!\nepos: "), 1u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "5\n");
    // CPU 0 ends with 0, but a CPU that ended fatally makes the run a failure.
    EXPECT_EQ(r.status, 1);
}

TEST(Intr1Cpus, JoinOnAnotherCpuWaitsForTheOthersOnly)
{
    object_builder b;
    S8 from_grandchild = b.var(QUADWORD, {0});
    S8 seen_by_child = b.var(QUADWORD, {0});
    label_use child = position_of_later(b, 10);
    int1(b, 0, 10);
    int1(b, 1);
    load_quad(b, seen_by_child, 1);
    print_int(b, 1);
    exit_with(b, 0);

    place(b, child);
    label_use grandchild = position_of_later(b, 10);
    int1(b, 0, 10);
    int1(b, 1);
    load_quad(b, from_grandchild, 1);
    store_quad(b, 1, seen_by_child);
    end_cpu_with(b, 0);

    place(b, grandchild);
    set_int(b, 1, 5);
    store_quad(b, 1, from_grandchild);
    end_cpu_with(b, 0);

    run_options limited;
    limited.timeout_seconds = 20;
    run_result r = run_vm(b, {"-q"}, limited);
    EXPECT_TRUE(r.out.find("current CPU: 1, starts new CPU: 2\n") != std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "5\n") << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(Intr1Cpus, CpuEndingWithTheLockReleasesIt)
{
    object_builder b;
    label_use worker = position_of_later(b, 10);
    int1(b, 0, 10);
    int1(b, 1);
    int1(b, 2);
    int1(b, 3);
    set_int(b, 1, 7);
    print_int(b, 1);
    exit_with(b, 0);
    place(b, worker);
    int1(b, 2);
    end_cpu_with(b, 0);
    run_options limited;
    limited.timeout_seconds = 20;
    run_result r = run_vm(b, {"-q"}, limited);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "7\n") << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(Intr1Cpus, LockRuleBreachesAndMissingCpusEndTheCpu)
{
    struct { const char *what; std::vector<U1> calls; std::vector<std::string> args; std::string message; } cases[] = {
        {"lock twice", {2, 2}, {"-q"}, "FATAL ERROR: data lock: this CPU holds the lock already!"},
        {"unlock without lock", {3}, {"-q"}, "FATAL ERROR: data lock: this CPU does not hold the lock!"},
        {"start while locked", {2, 0}, {"-q"}, "FATAL ERROR: start CPU: unlock the data lock first!"},
        {"join while locked", {2, 1}, {"-q"}, "FATAL ERROR: join CPUs: unlock the data lock first!"},
        {"count while locked", {2, 5}, {"-q"}, "FATAL ERROR: free CPUs: unlock the data lock first!"},
        {"no free CPU", {0}, {"-q", "-C", "1"}, "ERROR: can't start new CPU core!"},
        {"unknown function", {254}, {"-q"}, "FATAL ERROR: INTR1: 254 does not exist!"},
    };
    for (auto &c : cases) {
        object_builder b;
        set_int(b, 10, 16); // a start position for function 0
        S8 failing = 0;
        for (U1 n : c.calls) {
            failing = b.here();
            int1(b, n, 10);
        }
        exit_with(b, 0);
        run_result r = run_vm(b, c.args);
        EXPECT_NE(r.out.find(fatal_lines(c.message, failing)), std::string::npos) << c.what << ":\n" << r.out;
        EXPECT_EQ(r.status, 1) << c.what;
    }
}

// --quiet, wherever it stands before -args, leaves standard output to the
// program: no start, join, end or module lines, no "set to" lines.
TEST(Intr1Cpus, QuietRunPrintsOnlyTheProgramsOutput)
{
    object_builder b;
    label_use worker = position_of_later(b, 10);
    int1(b, 0, 10);
    int1(b, 1);
    set_int(b, 1, 5);
    print_int(b, 1);
    exit_with(b, 0);
    place(b, worker);
    set_int(b, 1, 7);
    print_int(b, 1);
    end_cpu_with(b, 0);
    for (const char *vm : {"w5vm", "w5vm-bounds"}) {
        for (std::vector<std::string> args : {std::vector<std::string>{"--quiet", "-C", "2", "-S", "512", "-Mw5testmod"},
                                              {"-C", "2", "-Mw5testmod", "-S", "512", "--quiet"}}) {
            run_result r = run_vm_named(vm, b.bytes(), args);
            EXPECT_EQ(r.out, "7\n5\n") << vm << " " << args[0];
            EXPECT_EQ(r.err, "") << vm << " " << args[0];
            EXPECT_EQ(r.status, 0) << vm << " " << args[0];
        }
    }
    // Before the program's name, where it could only fail to load.
    for (const char *vm : {"w5vm", "w5vm-bounds"}) {
        temp_dir dir;
        dir.write("prog.w5obj", b.bytes());
        run_result r = run_program({build_path(vm), "--quiet", "prog", "-C", "2"}, {"", dir.path, {"HOME=" + dir.path}});
        EXPECT_EQ(r.out, "7\n5\n") << vm;
        EXPECT_EQ(r.status, 0) << vm;
    }
    // Errors still show; after -args it is the program's.
    EXPECT_EQ(run_vm(b, {"--quiet", "-C", "0"}).out, "ERROR: max_cpu less than 1 core!\n");
    run_result program_argument = run_vm(b, {"-q", "-args", "--quiet"});
    EXPECT_EQ(count_of(program_argument.out, "JOINING THREADS...\n"), 1u) << program_argument.out;
    EXPECT_EQ(count_of(program_argument.out, "thread EXIT\n"), 1u) << program_argument.out;
}

// No free CPU: standard error says how many the run allows and how to allow more.
TEST(Intr1Cpus, NoFreeCpuNamesTheCountAndTheOption)
{
    object_builder b;
    set_int(b, 10, 16);
    int1(b, 0, 10);
    exit_with(b, 0);
    for (auto [vm, line] :
         {std::pair{"w5vm", "start CPU: this run allows 1 CPU (-C, default 9) and all are running; -C 2 allows one more\n"},
          std::pair{"w5vm-bounds",
                    "start CPU: this run allows 1 CPU (-C, default 5) and all are running; -C 2 allows one more\n"}}) {
        run_result r = run_vm_named(vm, b.bytes(), {"-q", "-C", "1"});
        EXPECT_EQ(r.err.rfind(line, 0), 0u) << vm << ": " << r.err;
        EXPECT_NE(r.out.find("ERROR: can't start new CPU core!\n"), std::string::npos) << vm;
    }
}

TEST(Intr1Cpus, SingleCpuHasNoneFree)
{
    object_builder b;
    int1(b, 5, 1);
    print_int(b, 1);
    exit_with(b, 0);
    run_result r = run_vm(b, {"-q", "-C", "1"});
    EXPECT_EQ(r.out, "max_cpu: cores set to: 1\n0\n");
}

TEST(Intr1Cpus, ThreadThatCannotBeCreatedEndsTheCaller)
{
    // Each thread's stack takes 1 GiB of address space; the limit leaves room
    // for CPU 0's thread but not for a second one.
    object_builder b;
    label_use worker = position_of_later(b, 10);
    S8 at = b.here();
    int1(b, 0, 10);
    exit_with(b, 0);
    place(b, worker);
    end_cpu_with(b, 0);
    temp_dir dir;
    dir.write("prog.w5obj", b.bytes());
    run_options limited;
    limited.cwd = dir.path;
    limited.env = {"HOME=" + dir.path, "MALLOC_ARENA_MAX=1"};
    run_result r = run_program(
        {"/bin/sh", "-c", "ulimit -s 1048576 && ulimit -v 1572864 && exec \"$0\" prog -q", build_path("w5vm")}, limited);
    EXPECT_EQ(r.out, "current CPU: 0, starts new CPU: 1\n" + fatal_lines("ERROR: can't start new thread!", at)) << r.err;
    EXPECT_EQ(r.status, 1);
}

} // namespace
