// The life cycle of the machine for its clients (w5vm, w5vm-bounds, the
// debugger, tests and fuzz targets): load a program, run CPU 0, release.
#ifndef W5VM_CORE_H
#define W5VM_CORE_H

#include "w5types.h"

struct data_info;
struct debug_symbols;

// Loads the object file by its name (the loader's candidates and messages) and prepares data memory,
// the stack slices and the CPU records; 0 on success (messages printed), non-zero on failure.
// Prints the banner first unless the run is silent.
int vm_load(const char *name);

// Runs CPU 0 from its start position on the calling thread until it ends; returns the thread's exit value.
S8 vm_run_cpu0();

// True while a CPU other than 0 runs, or while a program holds the data lock (its CPU then still runs).
bool vm_other_cpus_running();

// Releases modules, memories and CPU records and resets the machine state and
// the command line's tables (modules of -M, program arguments), so that the
// command line may be scanned again and vm_load may load again.
void vm_release();

// The loaded program, read-only for its clients (data memory excepted);
// valid from vm_load to vm_release.
struct vm_program_view {
    const U1 *code;                 // code_size bytes, 8-byte arguments in host order
    S8 code_size;
    const U1 *code_starts;          // code_size flags: 1 where an instruction begins
    U1 *data;                       // data memory: the variables, then one stack slice per CPU
    S8 data_memory_size;
    S8 stacks_start;                // where the CPUs' stack slices begin, after the variables
    S8 stack_size;                  // one CPU's stack slice
    const data_info *variables;     // variable_count descriptors
    S8 variable_count;
};
vm_program_view vm_program();

// How many CPUs the run allows (-C).
S8 vm_cpu_count();

// The symbol layer over the loaded program's debug information, read on first
// use; nullptr without a usable debug file.
const debug_symbols *vm_symbols();

// Text of the loaded program's source line (from 1) without its line end, or
// nullptr when the source cannot be read or has no such line.
const char *vm_source_text(S8 line);

// Makes the waits of service calls (sleep, console input, joining CPUs,
// taking the data lock) endable by vm_end_waits; call before CPUs start.
// w5vm does not: its waits stay plain kernel waits.
void vm_allow_ending_waits();

// Ends every endable wait at once, now and until vm_release: the service
// that waited ends its CPU (no message, no change of the exit status).
void vm_end_waits();

// True when the command line asked for a trace (-T), a profile (-P) or compiled code (-J).
bool vm_observation_requested();

// The stack slice of CPU n (one function used by start-up, intr1's CPU start and the fuzz targets):
// the slices lie at the end of data memory, CPU 0's lowest; top is the slice's highest byte.
void cpu_stack_slice(S8 n, U1 *&top, U1 *&bottom);

#endif
