// The life cycle of the machine for its clients (w5vm, w5vm-bounds, the
// debugger, tests and fuzz targets): load a program, run CPU 0, release.
#ifndef W5VM_CORE_H
#define W5VM_CORE_H

#include "w5types.h"

// Loads the object file by its name (the loader's candidates and messages) and prepares data memory,
// the stack slices and the CPU records; 0 on success (messages printed), non-zero on failure.
// Prints the banner first unless the run is silent.
int vm_load(const char *name);

// Runs CPU 0 from its start position on the calling thread until it ends; returns the thread's exit value.
S8 vm_run_cpu0();

// True while a CPU other than 0 runs, or while a program holds the data lock (its CPU then still runs).
bool vm_other_cpus_running();

// Releases modules, memories and CPU records and resets the machine state, so vm_load may load again.
void vm_release();

// The stack slice of CPU n (one function used by start-up, intr1's CPU start and the fuzz targets):
// the slices lie at the end of data memory, CPU 0's lowest; top is the slice's highest byte.
void cpu_stack_slice(S8 n, U1 *&top, U1 *&bottom);

#endif
