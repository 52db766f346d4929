// The lists' facts hold for the interpreter: each instruction, run in this
// process with every register seeded, changes no register but the one its
// row names as written, data memory only when it stores or pushes, and the
// stack pointer only when it pushes or pops; a service changes no integer
// register but those its row names. A row that hides a written register
// would make the native-code compiler treat it as the constant 0.
#include "format/data_types.h"
#include "format/opcodes.h"
#include "format/services.h"
#include "tests/support/object_builder.h"
#include "tests/support/temp_dir.h"
#include "vm/core.h"
#include "vm/observe.h"
#include "vm/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct snapshot {
    S8 regi[256];
    F8 regd[256];
    U1 *sp;
    std::vector<U1> data_memory;
};
std::vector<snapshot> snapshots;

// Before every instruction; the first one seeds the registers: integer r
// holds 8 r (sums of two stay inside the test's data), double r holds r + 0.25.
void take_snapshot(cpu_state &cpu)
{
    if (snapshots.empty()) {
        for (int r = 0; r < 256; r++) {
            cpu.regi[r] = 8 * r;
            cpu.regd[r] = r + 0.25;
        }
    }
    snapshot s;
    std::memcpy(s.regi, cpu.regi, sizeof s.regi);
    std::memcpy(s.regd, cpu.regd, sizeof s.regd);
    s.sp = cpu.sp;
    s.data_memory.assign(data, data + data_mem_size);
    snapshots.push_back(std::move(s));
}

// The instruction op with register arguments 1, 2, 3, ... in order, its data
// field naming the variable at 0 with offset 8, its label the next instruction.
S8 append_instruction(object_builder &b, U1 op)
{
    static const std::initializer_list<S8> zeros[] = {{}, {0}, {0, 0}, {0, 0, 0}, {0, 0, 0, 0}};
    S8 at = b.op(op, zeros[opcode[op].args]);
    for (int k = 0; k < opcode[op].args; k++) {
        switch (opcode[op].type[k]) {
        case ARG_IREG:
        case ARG_DREG: b.patch(at, k, k + 1); break;
        case ARG_OFFS: b.patch(at, k, 8); break;
        case ARG_CODE: b.patch(at, k, at + instruction_length[op]); break;
        default: break;
        }
    }
    return at;
}

struct InstructionFacts : ::testing::Test {
    temp_dir dir;
    void SetUp() override
    {
        silent_run = 1;
        stack_size = 64;
        max_cpu = 1;
        observer = take_snapshot;
        observe_every = 1;
    }
    void TearDown() override
    {
        observer = nullptr;
        observe_every = 0;
        vm_release();
    }
};

TEST_F(InstructionFacts, InstructionsChangeOnlyWhatTheirRowsSay)
{
    for (int n = 0; n < OPCODE_COUNT; n++) {
        const U1 op = static_cast<U1>(n);
        const instruction_effect effect = instruction_fact.effect[op];
        // Calls, returns and computed jumps need targets of their own; services have their list.
        if (effect == EFFECT_CALL || effect == EFFECT_RETURN || effect == EFFECT_SERVICE || op == OP_jmpa) continue;
        object_builder b;
        b.var(QUADWORD, {1, 2, 3, 4, 5, 6, 7, 8});
        b.op(OP_stpushi, {0});  // something for the pops
        append_instruction(b, op);
        b.op(OP_intr0, {255, 0, 0, 0});
        dir.write("prog.w5obj", b.bytes());
        snapshots.clear();
        ASSERT_EQ(vm_load(dir.file("prog").c_str()), 0);
        vm_run_cpu0();
        vm_release();
        const char *name = reinterpret_cast<const char *>(opcode[op].op);
        ASSERT_EQ(snapshots.size(), 3u) << name << " did not run to the next instruction";
        const snapshot &before = snapshots[1], &after = snapshots[2];
        const U1 written = instruction_fact.written[op];
        const U1 written_kind = written != 0 ? opcode[op].type[written - 1] : static_cast<U1>(ARG_NONE);
        for (int r = 0; r < 256; r++) {
            bool may_int = written_kind == ARG_IREG && r == written;
            bool may_double = written_kind == ARG_DREG && r == written;
            if (!may_int) {
                EXPECT_EQ(after.regi[r], before.regi[r]) << name << " writes integer register " << r;
            }
            if (!may_double) {
                EXPECT_EQ(std::memcmp(&after.regd[r], &before.regd[r], 8), 0) << name << " writes double register " << r;
            }
        }
        bool moves_sp = effect == EFFECT_PUSH || effect == EFFECT_POP;
        bool writes_memory = effect == EFFECT_STORE || effect == EFFECT_PUSH;
        EXPECT_EQ(after.sp != before.sp, moves_sp) << name;
        if (!writes_memory) {
            EXPECT_EQ(after.data_memory, before.data_memory) << name << " writes data memory";
        }
        if (effect == EFFECT_STORE) {
            EXPECT_NE(after.data_memory, before.data_memory) << name;
        }
    }
}

TEST_F(InstructionFacts, ServicesWriteOnlyTheRegistersTheirRowsName)
{
    for (const service_table &table : service_tables) {
        for (int i = 0; i < table.count; i++) {
            const service &called = table.entries[i];
            if (called.wait != WAIT_NONE || !called.contained) continue;
            object_builder b;
            b.var(QUADWORD, {1, 2, 3, 4, 5, 6, 7, 8});
            b.op(OP_stpushi, {0});
            b.op(table.op, {called.number, 1, 2, 3});
            b.op(OP_intr0, {255, 0, 0, 0});
            dir.write("prog.w5obj", b.bytes());
            snapshots.clear();
            ASSERT_EQ(vm_load(dir.file("prog").c_str()), 0);
            vm_run_cpu0();
            vm_release();
            if (snapshots.size() < 3) continue;  // it ended the CPU (the program's end, a fatal error)
            const snapshot &before = snapshots[1], &after = snapshots[2];
            for (int r = 0; r < 256; r++) {
                bool named = called.written_kind == ARG_IREG && r >= 1 && r <= called.written;
                if (!named) {
                    EXPECT_EQ(after.regi[r], before.regi[r]) << table.instruction << " " << called.name << " writes " << r;
                }
            }
        }
    }
}

} // namespace
