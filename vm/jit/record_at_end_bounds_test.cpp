// The record where a CPU of the bounds-checking build ends on a refused
// access: the check is a call into C++ that saves only the caller-saved host
// registers, so the refusal must still find every register as the
// interpreter leaves it.
#include "format/opcodes.h"
#include "vm/jit/record_at_fault.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct ending {
    const char *name;
    std::function<void(object_builder &, S8 doubles)> build;  // after the slots are filled; ends on a refusal
};

TEST(RecordAtTheEndOfTheBoundsBuild, EveryRegisterAsTheInterpreterLeavesIt)
{
    const ending endings[] = {
        {"a refusal after a service and writes",
         [](object_builder &b, S8) {
             b.op(OP_intr0, {7, 0, 0, 0});
             b.op(OP_addi, {1, 1, 1});
             b.op(OP_addd, {2, 2, 2});
             b.op(OP_pushqw, {1, 2, 3});  // 2002 + 1002 lies in no variable
         }},
        {"a refusal after an access that passed",
         [](object_builder &b, S8 doubles) {
             b.op(OP_load, {doubles, 0, 10});
             b.op(OP_subi, {9, 9, 11});
             b.op(OP_pushd, {10, 11, 4});
             b.op(OP_addd, {4, 4, 5});
             b.op(OP_addi, {2, 3, 6});
             b.op(OP_pullqw, {6, 10, 9});  // offset 1009 leaves the doubles
         }},
    };
    for (const ending &e : endings) {
        object_builder b;
        S8 doubles = b.var_doubles({0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5});
        fill_every_slot(b, doubles);
        e.build(b, doubles);
        b.op(OP_intr0, {255, 0, 0, 0});
        expect_the_interpreters_record(b, e.name);
    }
}

} // namespace
