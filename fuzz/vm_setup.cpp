/*
 * Writes the VM's global settings once per process; a second call aborts, since mkdtemp finds its
 * XXXXXX already replaced.
 */
#include "fuzz/vm_setup.h"

#include "fuzz/scratch_dir.h"
#include "vm/state.h"

namespace {
constexpr S8 fuzz_stack_size = 1024;
constexpr S8 fuzz_cpus = 2;
} // namespace

void set_up_fuzz_vm()
{
    make_scratch_dir();
    silent_run = 1;
    stack_size = fuzz_stack_size;
    max_cpu = fuzz_cpus;
}
