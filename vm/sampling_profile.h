// The profile of -P under -J: every CPU thread that runs the compiled code
// has a timer of its own CPU time, whose signal interrupts the thread. The
// handler counts into the profile's tables (vm/profile.h) the instruction
// whose machine code the thread was in; outside the instructions' code, the
// intr0 or intr1 of the service call the CPU is in, or else the instruction
// whose call the thread is in, by the return address on the native stack (a
// module function called directly, the bounds checks of w5vm-bounds, the
// way into and out of a service); anywhere else (the entry and exit of the
// compiled code, a call too deep to find) the entry of the VM's own code.
// The compiled code is the same as without -P: nothing in it knows of the
// samples.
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
