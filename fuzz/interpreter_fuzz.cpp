// Fuzz target: the interpreter running fuzzed code (see fuzzed_program.h),
// loaded with the real loader and run as CPU 0 on this thread under an
// instruction budget.
#include "fuzz/fuzzed_program.h"
#include "fuzz/vm_setup.h"
#include "vm/core.h"
#include "vm/fuzz_budget.h"
#include "vm/state.h"


S8 fuzz_budget;

namespace {
constexpr S8 instructions_per_input = 100000;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    set_up_fuzz_vm();
    set_up_fuzzed_modules();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (vm_load(write_fuzzed_program(bytes, size)) == 0 && prepare_fuzzed_run(false)) {
        fuzz_budget = instructions_per_input;
        vm_run_cpu0();
    }
    finish_fuzzed_run();
    vm_release();
    return 0;
}
