// The compiler's work grows linearly with the program: every shape of
// program, compiled at n and at 2n instructions, takes at most twice the
// steps (plus a constant) and machine code, and stays under a fixed number of
// steps per code byte. The steps are counted by the compiler, not timed.
#include "format/opcodes.h"
#include "tests/support/object_builder.h"
#include "tests/support/temp_dir.h"
#include "vm/core.h"
#include "vm/jit/native_code.h"
#include "vm/state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct program_shape {
    const char *name;
    std::function<void(object_builder &, int)> build;  // about n instructions
};

const program_shape shapes[] = {
    {"straight line", [](object_builder &b, int n) {
         for (int i = 0; i < n; i++) b.op(i % 3 == 0 ? OP_pullqw : i % 3 == 1 ? OP_addi : OP_divi, {1, 2, 3});
     }},
    {"returns, the shortest instruction", [](object_builder &b, int n) {
         for (int i = 0; i < n; i++) b.op(OP_rts);
     }},
    {"forward calls", [](object_builder &b, int n) {
         std::vector<S8> calls;
         for (int i = 0; i < n; i++) calls.push_back(b.op(OP_jsr, {0}));
         S8 end = b.op(OP_rts);
         for (S8 at : calls) b.patch(at, 0, end);
     }},
    {"backward calls", [](object_builder &b, int n) {
         S8 top = b.op(OP_addi, {1, 2, 1});
         for (int i = 0; i < n; i++) b.op(OP_jsr, {top});
     }},
    {"backward calls each followed by rts", [](object_builder &b, int n) {
         S8 top = b.op(OP_addi, {1, 2, 1});
         for (int i = 0; i < n / 2; i++) {
             b.op(OP_jsr, {top});
             b.op(OP_rts);
         }
     }},
    {"nested loops", [](object_builder &b, int n) {
         std::vector<S8> heads;
         for (int i = 0; i < n / 2; i++) heads.push_back(b.op(OP_addi, {1, 2, 1}));
         for (auto head = heads.rbegin(); head != heads.rend(); ++head) b.op(OP_inclsijmpi, {1, 2, *head});
     }},
    {"loops checked before they run", [](object_builder &b, int n) {
         for (int i = 0; i < n / 4; i++) {
             S8 head = b.op(OP_pullqw, {1, 2, 3});
             b.op(OP_pushb, {3, 2, 7});
             b.op(OP_addi, {3, 4, 3});
             b.op(OP_inclsijmpi, {5, 6, head});
         }
     }},
    {"backward jumps to one place", [](object_builder &b, int n) {
         S8 top = b.op(OP_addi, {1, 2, 1});
         for (int i = 0; i < n; i++) b.op(OP_jmpi, {1, top});
     }},
    {"compares before forward jumps", [](object_builder &b, int n) {
         std::vector<S8> jumps;
         for (int i = 0; i < n / 2; i++) {
             b.op(OP_lsi, {1, 2, 3});
             jumps.push_back(b.op(OP_jmpi, {3, 0}));
         }
         S8 end = b.op(OP_rts);
         for (S8 at : jumps) b.patch(at, 1, end);
     }},
};

struct compiled {
    S8 code_bytes;
    native_compile_cost cost;
};

compiled compile_shape(const program_shape &shape, int n)
{
    object_builder b;
    b.op(OP_load, {0, 0, 1});
    shape.build(b, n);
    b.op(OP_intr0, {255, 0, 0, 0});
    temp_dir dir;
    dir.write("prog.w5obj", b.bytes());
    silent_run = 1;
    EXPECT_EQ(vm_load(dir.file("prog").c_str()), 0);
    EXPECT_TRUE(compile_native_code());
    compiled result{code_size, last_native_compile_cost()};
    vm_release();
    return result;
}

TEST(CompileCost, EveryShapeCompilesInLinearWork)
{
    for (const program_shape &shape : shapes) {
        compiled small = compile_shape(shape, 20000);
        compiled large = compile_shape(shape, 40000);
        EXPECT_GE(large.cost.instructions, 2 * small.cost.instructions - 4) << shape.name;
        EXPECT_LE(large.cost.steps, 2 * small.cost.steps + 64) << shape.name;
        EXPECT_LE(large.cost.machine_code_bytes, 2 * small.cost.machine_code_bytes + 4096) << shape.name;
        EXPECT_LE(large.cost.steps, native_compile_steps_per_code_byte * static_cast<U8>(large.code_bytes)) << shape.name;
    }
}

} // namespace
