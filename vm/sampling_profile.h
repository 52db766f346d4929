// The profile of -P under -J: every CPU thread that runs the compiled code
// has a timer of its own CPU time, whose signal interrupts the thread. The
// handler counts into the profile's tables (vm/profile.h) the instruction
// whose machine code the thread was in; outside the compiled code, the
// instruction of the service call the CPU is in (intr0, intr1 and the module
// functions they call); anywhere else (the VM's own code: the entry and exit
// of the compiled code, the fault report, the bounds checks of w5vm-bounds)
// the entry of the VM's own code. The compiled code is the same as without
// -P: nothing in it knows of the samples.
#ifndef W5VM_SAMPLING_PROFILE_H
#define W5VM_SAMPLING_PROFILE_H

#include "vm/cpu.h"

// The CPU time of a thread between two samples. The kernel looks at CPU-time
// timers on its clock tick, so a tick longer than this (4 ms at 250 Hz) is
// the real interval.
constexpr long sample_interval_ns = 1000000;

// Installs the signal handler for max_cpu CPUs, after the program is
// compiled and before CPU 0 starts; false, with the reason on standard
// error, when the handler cannot be installed.
bool start_sampling();

// Samples the calling thread, which runs cpu, from now until
// stop_sampling_cpu; does nothing unless sampling was started. A CPU whose
// timer cannot be made runs unsampled (standard error says so once).
void sample_cpu(const cpu_state &cpu);
void stop_sampling_cpu(const cpu_state &cpu);

// Stops the timers of all CPUs (those still running are no longer
// sampled), before the report is written; the handler stays installed.
void stop_sampling();

// Stops the timers and restores the signal's former disposition; once no
// CPU runs any more.
void release_sampling();

#endif
