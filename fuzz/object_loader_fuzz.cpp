// Fuzz target: the bytes of an object file given to the VM's loader.
#include "fuzz/scratch_dir.h"
#include "vm/core.h"
#include "vm/state.h"

// Small stack slices keep the data memory of each input cheap to allocate.
constexpr S8 fuzz_stack_size = 1024;
constexpr S8 fuzz_cpus = 2;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_scratch_dir();
    silent_run = 1;
    stack_size = fuzz_stack_size;
    max_cpu = fuzz_cpus;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    write_scratch_file("input.w5obj", bytes, size);
    static const std::string name = scratch_path("input");
    vm_load(name.c_str());
    vm_release();
    return 0;
}
