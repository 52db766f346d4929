// The instruction profile of -P: counts of executed instructions by code
// position and CPU, printed at the end of the run on standard error as the
// 20 source lines (or, without debug information, positions) that executed
// the most instructions, per CPU and for all CPUs together.
#ifndef W5VM_PROFILE_H
#define W5VM_PROFILE_H

#include "vm/cpu.h"

#include <string>

// Prepares the counters of max_cpu CPUs; before any CPU runs.
void start_profile();

// Counts the instruction at cpu.ep; called before each instruction.
void profile_instruction(const cpu_state &cpu);

// The tables (what print_profile writes); CPUs still running are read as they are.
std::string profile_text();

void print_profile();

// Frees the counters.
void release_profile();

#endif
