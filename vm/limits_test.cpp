// The VM's fixed capacities used to the last entry, long runs of starting and
// joining CPUs, and a program killed while it writes files.
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {
size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
    return n;
}

std::string repeated(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; i++) out += text;
    return out;
}

TEST(Limits, EveryCpuOfTheDefaultMachineStartsAndTheNextStartIsRefused)
{
    temp_dir dir;
    // CPU 0 starts 8 workers that never end, then asks for one more.
    run_result r = assemble_and_run(dir, R"(.data
Q, 1, zero
@, 0, 0
.dend
.code
loadl, :worker, 1
load, zero, 8, 2
load, zero, 0, 3
:start
intr1, 0, 1, 0, 0
inclsijmpi, 3, 2, :start
intr1, 0, 1, 0, 0
intr0, 255, 0, 0, 0
:worker
jmp, :worker
.cend
)");
    for (int cpu = 1; cpu <= 8; cpu++)
        EXPECT_EQ(count_of(r.out, "current CPU: 0, starts new CPU: " + std::to_string(cpu) + "\n"), 1u) << r.out;
    EXPECT_NE(r.out.find("ERROR: can't start new CPU core!\nepos: "), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST(Limits, AllModuleSlotsAndBoundFunctionsHoldAtOnce)
{
    temp_dir dir;
    // One library in each of the 32 slots, add_int bound to all 256 function
    // numbers of the last slot and to function 0 of the first; then slot 32.
    run_result r = assemble_and_run(dir, R"(.data
Q, 1, zero
@, 0, 0
B, 16, module
@, 8, "w5testmod"
B, 16, add
@, 24, "add_int"
.dend
.code
load, module, 0, 1
load, add, 0, 2
load, zero, 32, 3
load, zero, 256, 4
load, zero, 0, 5
:load_slot
intr0, 0, 1, 5, 0
inclsijmpi, 5, 3, :load_slot
load, zero, 31, 6
load, zero, 0, 7
:bind
intr0, 2, 6, 7, 2
inclsijmpi, 7, 4, :bind
load, zero, 0, 8
intr0, 2, 8, 8, 2
load, zero, 255, 9
stpushi, 3
stpushi, 4
intr0, 3, 6, 9, 0
stpopi, 10
intr0, 4, 10, 0, 0
intr0, 7, 0, 0, 0
stpushi, 10
stpushi, 6
intr0, 3, 8, 8, 0
stpopi, 10
intr0, 4, 10, 0, 0
intr0, 7, 0, 0, 0
intr0, 0, 1, 3, 0
intr0, 255, 8, 0, 0
.cend
)");
    EXPECT_EQ(r.out, "288\n319\nerror load module: slot 32 out of range 0 to 31!\nEXIT!\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Limits, CpuCyclesOfStartAndJoinEndCleanly)
{
    temp_dir dir;
    // 10000 times: start CPU 1, which ends at once, and join it. The
    // address-sanitizing build finds a CPU's memory that is never released.
    run_options options;
    options.timeout_seconds = 300;
    run_result r = assemble_and_run(dir, R"(.data
Q, 1, zero
@, 0, 0
.dend
.code
loadl, :worker, 1
load, zero, 10000, 2
load, zero, 0, 3
:cycle
intr1, 0, 1, 0, 0
intr1, 1, 0, 0, 0
inclsijmpi, 3, 2, :cycle
intr0, 4, 3, 0, 0
intr0, 7, 0, 0, 0
load, zero, 0, 4
intr0, 255, 4, 0, 0
:worker
load, zero, 0, 4
intr1, 255, 4, 0, 0
.cend
)", {"-q"}, options);
    EXPECT_EQ(count_of(r.out, "current CPU: 0, starts new CPU: 1\n"), 10000u);
    EXPECT_EQ(count_of(r.out, "JOINING THREADS...\n"), 10000u);
    EXPECT_EQ(count_of(r.out, "thread EXIT\n"), 10000u);
    EXPECT_TRUE(r.out.ends_with("\n10000\n")) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Limits, KilledWhileWritingLeavesTheClosedFileIntact)
{
    temp_dir dir;
    dir.write("w5vm/.keep", "");
    // Writes done.txt in full and closes it, then writes busy.txt until the
    // test's time limit kills the VM.
    run_options options;
    options.timeout_seconds = 2;
    run_result r = assemble_and_run(dir, R"(.data
Q, 1, zero
@, 0, 0
Q, 1, two
@, 8, 2
B, 16, f_init
@, 16, "file_init_state"
B, 16, f_open
@, 32, "file_open"
B, 16, f_puts
@, 48, "file_put_string"
B, 16, f_close
@, 64, "file_close"
B, 16, done
@, 80, "done.txt"
B, 16, busy
@, 96, "busy.txt"
B, 32, text
@, 112, "0123456789abcdef"
.dend
.code
loada, two, 0, 11
load, zero, 0, 20
load, zero, 1, 21
load, zero, 2, 23
load, zero, 3, 24
load, f_init, 0, 1
intr0, 2, 0, 20, 1
load, f_open, 0, 1
intr0, 2, 0, 21, 1
load, f_puts, 0, 1
intr0, 2, 0, 23, 1
load, f_close, 0, 1
intr0, 2, 0, 24, 1
stpushi, 11
intr0, 3, 0, 20, 0
stpopi, 4
// done.txt: 1000 times the text, then closed
stpushb, 11
load, done, 0, 1
stpushi, 1
intr0, 3, 0, 21, 0
stpopi, 5
load, text, 0, 1
load, zero, 0, 6
load, zero, 1000, 7
:write_done
stpushi, 5
stpushi, 1
intr0, 3, 0, 23, 0
stpopi, 4
inclsijmpi, 6, 7, :write_done
stpushi, 5
intr0, 3, 0, 24, 0
// busy.txt: the text without end
stpushb, 11
load, busy, 0, 1
stpushi, 1
intr0, 3, 0, 21, 0
stpopi, 5
load, text, 0, 1
:write_busy
stpushi, 5
stpushi, 1
intr0, 3, 0, 23, 0
stpopi, 4
jmp, :write_busy
.cend
)", {"-q", "-Mw5file"}, options);
    EXPECT_EQ(r.status, 128 + 9);
    EXPECT_EQ(dir.read("w5vm/done.txt"), repeated("0123456789abcdef", 1000));
    EXPECT_TRUE(dir.exists("w5vm/busy.txt"));
}
} // namespace
