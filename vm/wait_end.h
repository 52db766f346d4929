// Waits that a client can end: sleeping, console input, joining CPUs and
// taking the data lock. The debugger ends a program whatever its CPUs wait
// for; w5vm never asks, and its waits stay plain kernel waits.
#ifndef W5VM_WAIT_END_H
#define W5VM_WAIT_END_H

#include "w5types.h"

// Makes the waits endable, and ends them (vm_allow_ending_waits and
// vm_end_waits in core.h).
void allow_ending_waits();
void end_waits();

// True once end_waits was called.
bool waits_ended();

// Back to waits that nothing has ended (vm_release).
void reset_waits();

// Sleeps ms milliseconds, or until the waits are ended; nothing for 0 or less.
void sleep_ms(S8 ms);

// Waits until fd can be read; false when the waits are ended first.
bool wait_readable(int fd);

// Takes data_mutex for the CPU; false when the waits are ended first.
bool lock_data_mutex();

#endif
