// The liveness pass: after a call only the registers that the run of code
// after it reads before writing are needed; where runs meet or jump, or in a
// program whose instructions may all be entered from elsewhere, every one;
// after the CPU's end none.
#include "format/code.h"
#include "format/opcodes.h"
#include "tests/support/object_builder.h"
#include "tests/support/temp_dir.h"
#include "vm/core.h"
#include "vm/jit/code_index.h"
#include "vm/jit/liveness.h"
#include "vm/state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct analysed {
    register_map map;
    code_index index;
    std::vector<slot_set> live;
    U8 steps = 0;
    size_t instructions = 0;
    // The slots needed after the instruction at position p.
    slot_set after(S8 p) const { return live[instruction_number(index, p)]; }
    slot_set ints(std::initializer_list<U1> registers) const
    {
        slot_set s = 0;
        for (U1 r : registers) s |= int_slot_set(map, r);
        return s;
    }
};

// The pass over the program as the loader leaves it in code memory.
analysed analyse(const object_builder &b, bool computed_entries = false)
{
    temp_dir dir;
    dir.write("prog.w5obj", b.bytes());
    silent_run = 1;
    EXPECT_EQ(vm_load(dir.file("prog").c_str()), 0);
    analysed a;
    U8 work = 0;
    EXPECT_TRUE(build_code_index(a.index, code, code_size, work));
    a.map = choose_registers(code, code_size, a.index);
    std::vector<bool> is_target(a.index.count + 1);
    for (S8 p : code_walk(code, code_size))
        if (label_field(code[p]) != 0) is_target[instruction_number(a.index, label_target(code, p))] = true;
    a.instructions = a.index.count;
    a.live = find_liveness(code, code_size, a.map, is_target, computed_entries, a.steps);
    vm_release();
    return a;
}

// Registers 1 to 6 written first, so that each has a slot.
void write_registers(object_builder &b)
{
    for (S8 r = 1; r <= 6; r++) b.op(OP_load, {0, r, r});
    b.op(OP_loadd, {0, 0, 1});
}

TEST(Liveness, AfterAServiceOnlyWhatIsReadBeforeItIsWrittenIsNeeded)
{
    object_builder b;
    write_registers(b);
    S8 print = b.op(OP_intr0, {4, 1, 0, 0});
    b.op(OP_addi, {2, 2, 3});         // reads 2, writes 3
    S8 zero = b.op(OP_intr0, {16, 4, 0, 0});  // writes 4 in the record
    b.op(OP_movi, {4, 1});            // reads 4, writes 1
    b.op(OP_addd, {1, 1, 1});         // reads double 1
    S8 end = b.op(OP_intr0, {255, 5, 0, 0});
    b.op(OP_addi, {6, 6, 6});         // after the end: never runs on from it
    analysed a = analyse(b);
    EXPECT_EQ(a.after(print), a.ints({2}) | double_slot_set(a.map, 1));
    EXPECT_EQ(a.after(zero), a.ints({4}) | double_slot_set(a.map, 1));
    EXPECT_EQ(a.after(end), 0u);
    EXPECT_EQ(a.steps, 2 * a.instructions);
}

TEST(Liveness, WhereRunsMeetOrJumpEveryRegisterIsNeeded)
{
    enum class next { target, jump, loop_back, compare_before_its_jmpi, call, ret };
    for (next n : {next::target, next::jump, next::loop_back, next::compare_before_its_jmpi, next::call, next::ret}) {
        object_builder b;
        write_registers(b);
        S8 top = b.here();
        S8 print = b.op(OP_intr0, {4, 1, 0, 0});
        switch (n) {
        case next::target: {
            S8 target = b.op(OP_addi, {1, 1, 3});
            b.op(OP_jmpi, {2, target});
            break;
        }
        case next::jump: b.op(OP_jmp, {top}); break;
        case next::loop_back: b.op(OP_inclsijmpi, {5, 6, top}); break;
        case next::compare_before_its_jmpi:
            b.op(OP_lsi, {1, 2, 3});
            b.op(OP_jmpi, {3, top});
            break;
        case next::call: b.op(OP_jsr, {top}); break;
        case next::ret: b.op(OP_rts); break;
        }
        b.op(OP_intr0, {255, 0, 0, 0});
        analysed a = analyse(b);
        EXPECT_EQ(a.after(print), used_slots(a.map)) << static_cast<int>(n);
    }
}

TEST(Liveness, AJmpiOfAnotherRegisterLeavesTheCompareItsRun)
{
    object_builder b;
    write_registers(b);
    S8 print = b.op(OP_intr0, {4, 1, 0, 0});
    b.op(OP_lsi, {1, 2, 3});
    S8 jmpi = b.op(OP_jmpi, {4, 0});
    b.patch(jmpi, 1, b.here());
    b.op(OP_intr0, {255, 0, 0, 0});
    analysed a = analyse(b);
    EXPECT_EQ(a.after(print), used_slots(a.map) & ~a.ints({3}));  // the jmpi needs every one, not the compare
}

TEST(Liveness, ComputedEntriesMakeEveryInstructionAnEntry)
{
    object_builder b;
    write_registers(b);
    S8 print = b.op(OP_intr0, {4, 1, 0, 0});
    b.op(OP_addi, {1, 1, 3});
    b.op(OP_intr0, {255, 0, 0, 0});
    EXPECT_EQ(analyse(b, true).after(print), used_slots(analyse(b, true).map));
}

TEST(Liveness, TheEndOfTheCodeNeedsNothing)
{
    object_builder b;
    write_registers(b);
    S8 print = b.op(OP_intr0, {4, 1, 0, 0});
    S8 last = b.op(OP_addi, {1, 2, 3});
    analysed a = analyse(b);
    EXPECT_EQ(a.after(print), a.ints({1, 2}));
    EXPECT_EQ(a.after(last), 0u);
}

} // namespace
