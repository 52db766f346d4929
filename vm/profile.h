// The instruction profile of -P: counts by code position and CPU, printed at
// the end of the run on standard error as the 20 source lines (or, without
// debug information, positions) with the highest counts, per CPU and for all
// CPUs together. The interpreter counts executed instructions; under -J the
// counts are samples of the compiled code (vm/sampling_profile.h), which
// also counts the time in the VM's own code at the position code_size.
#ifndef W5VM_PROFILE_H
#define W5VM_PROFILE_H

#include "vm/cpu.h"

#include <string>

// Prepares the counters of max_cpu CPUs; before any CPU runs. sampled: the
// counts are samples, and the report says so.
void start_profile(bool sampled);

// Counts the instruction at cpu.ep; called before each instruction.
void profile_instruction(const cpu_state &cpu);

// Makes the CPU's counters on its own thread (profile_instruction makes them
// on first use); false when there is no memory for them.
bool prepare_profile_counters(S8 cpu_core);

// Counts a sample of the CPU at position (code_size: the VM's own code) into
// counters made before; only atomic operations, so a signal handler may count.
void profile_sample(S8 cpu_core, S8 position);

// The tables (what print_profile writes); CPUs still running are read as they are.
std::string profile_text();

void print_profile();

// Frees the counters.
void release_profile();

#endif
