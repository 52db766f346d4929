// The observation hooks on the core library, in this process: the observer
// sees each executed instruction once, or only the flagged positions, and
// the fault observer sees the fatal end with the CPU's state current.
#include "format/opcodes.h"
#include "tests/support/object_builder.h"
#include "tests/support/temp_dir.h"
#include "vm/core.h"
#include "vm/observe.h"
#include "vm/state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<S8> seen;
S8 seen_regi1_at_fault = -1;
std::string fault_message;

void record_position(cpu_state &cpu)
{
    seen.push_back(cpu.ep);
    EXPECT_EQ(running_cpu(0), &cpu);
}

void record_fault(cpu_state &cpu, const char *message)
{
    fault_message = message;
    seen_regi1_at_fault = cpu.regi[1];
}

struct observed_run : ::testing::Test {
    temp_dir dir;
    void SetUp() override
    {
        seen.clear();
        fault_message.clear();
        silent_run = 1;
        stack_size = 64;
        max_cpu = 1;
    }
    void TearDown() override
    {
        observer = nullptr;
        observe_at = nullptr;
        observe_every = 0;
        fault_observer = nullptr;
        vm_release();
    }
    // Loads the program and runs CPU 0 on this thread; returns its exit value.
    S8 run(const object_builder &b)
    {
        dir.write("prog.w5obj", b.bytes());
        EXPECT_EQ(vm_load(dir.file("prog").c_str()), 0);
        return vm_run_cpu0();
    }
};

// A loop of three rounds: positions of the loop body are seen three times.
struct counted_loop {
    object_builder b;
    S8 set_count, set_limit, body, end;
    counted_loop()
    {
        set_count = b.op(OP_load, {0, 0, 1});
        set_limit = b.op(OP_load, {3, 0, 2});
        body = b.op(OP_inclsijmpi, {1, 2, 0});
        b.patch(body, 2, body);
        end = b.op(OP_intr1, {255, 1, 0, 0});
    }
};

TEST_F(observed_run, EveryInstructionIsSeenInOrderOnce)
{
    counted_loop p;
    observer = record_position;
    observe_every = 1;
    EXPECT_EQ(run(p.b), 3);
    EXPECT_EQ(seen, (std::vector<S8>{p.set_count, p.set_limit, p.body, p.body, p.body, p.end}));
    EXPECT_EQ(running_cpu(0), nullptr);
}

TEST_F(observed_run, FlagsCallTheObserverOnlyAtFlaggedPositions)
{
    counted_loop p;
    std::vector<U1> flags(static_cast<size_t>(p.b.here()) + 1, 0);
    flags[static_cast<size_t>(p.body)] = 1;
    flags[static_cast<size_t>(p.end)] = 1;
    observer = record_position;
    observe_at = flags.data();
    EXPECT_EQ(run(p.b), 3);
    EXPECT_EQ(seen, (std::vector<S8>{p.body, p.body, p.body, p.end}));
}

TEST_F(observed_run, WithoutFlagsTheObserverIsNotCalled)
{
    counted_loop p;
    observer = record_position;
    EXPECT_EQ(run(p.b), 3);
    EXPECT_TRUE(seen.empty());
}

TEST_F(observed_run, TheFaultObserverSeesTheMessageAndTheRegisters)
{
    object_builder b;
    b.op(OP_load, {7, 0, 1});
    b.op(OP_load, {0, 0, 2});
    b.op(OP_divi, {1, 2, 3});
    fault_observer = record_fault;
    EXPECT_EQ(run(b), 1);
    EXPECT_EQ(fault_message, "FATAL ERROR: divi: division by zero!");
    EXPECT_EQ(seen_regi1_at_fault, 7);
}

} // namespace
