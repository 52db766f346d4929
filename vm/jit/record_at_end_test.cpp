// The CPU's record where a compiled CPU ends on a fault: after a call into
// C++ the host registers that nothing reads again stay stale, yet the fault
// observer must see every register as the interpreter leaves it, whether the
// fault comes right after the call, after writes, in the service itself or
// after a service that wrote a register.
#include "format/opcodes.h"
#include "lib-func/data_info.h"
#include "vm/jit/record_at_fault.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr U1 never_written = 100;  // reads as 0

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
        expect_the_interpreters_record(b, e.name);
    }
}

} // namespace
