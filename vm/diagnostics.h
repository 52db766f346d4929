// The run-time diagnostics of the command line: the trace (-T) and the
// profile (-P). Both run on the observed interpreter, except -P under -J,
// which samples the compiled code; without them the ordinary interpreter (or
// the compiled code) runs and none of this is looked at.
#ifndef W5VM_DIAGNOSTICS_H
#define W5VM_DIAGNOSTICS_H

#include "w5types.h"

// Set by the command line: trace_count -1 for no trace, 0 for no limit,
// otherwise the number of instructions to trace.
extern S8 trace_count;
extern bool profile_run;

// Prepares the whereabouts of the CPUs for the Ctrl-C question and installs
// the observer when a trace or a profile is asked for; after the program is
// loaded, before CPU 0 starts.
void start_diagnostics();

// At the thread end of a CPU: finishes its trace line.
struct cpu_state;
void diagnostics_cpu_end(const cpu_state &cpu);

// At the end of the run: stops the samples and prints the profile.
void finish_diagnostics();

// Frees what the diagnostics hold; only once no CPU runs any more.
void release_diagnostics();

#endif
