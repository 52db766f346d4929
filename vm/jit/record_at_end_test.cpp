// The CPU's record where a compiled CPU ends on a fault: after a call into
// C++ the host registers that nothing reads again stay stale, yet the fault
// observer must see every register as the interpreter leaves it, whether the
// fault comes right after the call, after writes, in the service itself or
// after a service that wrote a register.
#include "format/opcodes.h"
#include "lib-func/data_info.h"
#include "tests/support/object_builder.h"
#include "tests/support/temp_dir.h"
#include "vm/core.h"
#include "vm/jit/native_code.h"
#include "vm/observe.h"
#include "vm/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

struct record_at_fault {
    bool seen = false;
    std::string message;
    S8 regi[256];
    F8 regd[256];
};

record_at_fault last_fault;

void keep_record(cpu_state &cpu, const char *message)
{
    last_fault.seen = true;
    last_fault.message = message;
    std::memcpy(last_fault.regi, cpu.regi, sizeof last_fault.regi);
    std::memcpy(last_fault.regd, cpu.regd, sizeof last_fault.regd);
}

record_at_fault run(const object_builder &b, bool native)
{
    temp_dir dir;
    dir.write("prog.w5obj", b.bytes());
    silent_run = 1;
    stack_size = 64;
    max_cpu = 1;
    last_fault = {};
    fault_observer = keep_record;
    native_code_requested = native ? 1 : 0;
    EXPECT_EQ(vm_load(dir.file("prog").c_str()), 0);
    vm_run_cpu0();
    native_code_requested = 0;
    fault_observer = nullptr;
    vm_release();
    return last_fault;
}

constexpr U1 never_written = 100;  // reads as 0

// Integer registers 1 to 8 and double registers 1 to 14, every host slot,
// with values of their own.
void fill_every_slot(object_builder &b, S8 doubles)
{
    for (S8 r = 1; r <= 8; r++) b.op(OP_load, {0, 1000 + r, r});
    for (S8 r = 1; r <= 14; r++) b.op(OP_loadd, {doubles, 8 * (r - 1), r});
}

struct ending {
    const char *name;
    std::function<void(object_builder &)> build;  // after the slots are filled; ends on a fault
};

TEST(RecordAtTheEnd, EveryRegisterAsTheInterpreterLeavesIt)
{
    const ending endings[] = {
        {"division by zero right after a service",
         [](object_builder &b) {
             b.op(OP_intr0, {7, 0, 0, 0});
             b.op(OP_divi, {1, never_written, 3});
         }},
        {"writes between the service and the fault",
         [](object_builder &b) {
             b.op(OP_intr0, {7, 0, 0, 0});
             b.op(OP_addi, {2, 2, 2});
             b.op(OP_addd, {3, 3, 3});
             b.op(OP_stpopi, {4});
         }},
        {"a service that writes a register",
         [](object_builder &b) {
             b.op(OP_intr0, {16, 5, 0, 0});
             b.op(OP_intr0, {15, 6, 0, 0});
             b.op(OP_divi, {7, never_written, 8});
         }},
        {"a fault in the service after writes",
         [](object_builder &b) {
             b.op(OP_addi, {5, 5, 5});
             b.op(OP_subd, {9, 10, 9});
             b.op(OP_intr0, {7, 0, 0, 0});
             b.op(OP_muli, {1, 1, 6});
             b.op(OP_intr0, {6, 6, 0, 0});  // the string at 1001 * 1001 lies outside data memory
         }},
    };
    for (const ending &e : endings) {
        object_builder b;
        S8 doubles = b.var_doubles({0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5});
        fill_every_slot(b, doubles);
        e.build(b);
        b.op(OP_intr0, {255, 0, 0, 0});
        record_at_fault interpreted = run(b, false);
        record_at_fault compiled = run(b, true);
        ASSERT_TRUE(interpreted.seen) << e.name;
        ASSERT_TRUE(compiled.seen) << e.name;
        EXPECT_EQ(compiled.message, interpreted.message) << e.name;
        for (int r = 0; r < 256; r++) {
            EXPECT_EQ(compiled.regi[r], interpreted.regi[r]) << e.name << ": integer register " << r;
            EXPECT_EQ(std::memcmp(&compiled.regd[r], &interpreted.regd[r], 8), 0)
                << e.name << ": double register " << r << " " << compiled.regd[r] << " " << interpreted.regd[r];
        }
    }
}

} // namespace
