#include "vm/jit/record_at_fault.h"

#include "format/opcodes.h"
#include "tests/support/temp_dir.h"
#include "vm/core.h"
#include "vm/jit/native_code.h"
#include "vm/observe.h"
#include "vm/state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

record_at_fault last_fault;

void keep_record(cpu_state &cpu, const char *message)
{
    last_fault.seen = true;
    last_fault.message = message;
    std::memcpy(last_fault.regi, cpu.regi, sizeof last_fault.regi);
    std::memcpy(last_fault.regd, cpu.regd, sizeof last_fault.regd);
}

} // namespace

record_at_fault run_keeping_record(const object_builder &b, bool native)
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

void fill_every_slot(object_builder &b, S8 doubles)
{
    for (S8 r = 1; r <= 9; r++) b.op(OP_load, {0, 1000 + r, r});
    for (S8 r = 1; r <= 14; r++) b.op(OP_loadd, {doubles, 8 * (r - 1), r});
}

void expect_the_interpreters_record(const object_builder &b, const std::string &what)
{
    record_at_fault interpreted = run_keeping_record(b, false);
    record_at_fault compiled = run_keeping_record(b, true);
    ASSERT_TRUE(interpreted.seen) << what;
    ASSERT_TRUE(compiled.seen) << what;
    EXPECT_EQ(compiled.message, interpreted.message) << what;
    for (int r = 0; r < 256; r++) {
        EXPECT_EQ(compiled.regi[r], interpreted.regi[r]) << what << ": integer register " << r;
        EXPECT_EQ(std::memcmp(&compiled.regd[r], &interpreted.regd[r], 8), 0)
            << what << ": double register " << r << " " << compiled.regd[r] << " " << interpreted.regd[r];
    }
}
