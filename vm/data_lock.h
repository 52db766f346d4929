// The data lock: the one mutex that guards the CPU records and that programs
// take and release through interrupt 1. It is not recursive, so every CPU
// tracks whether it holds it, and a second take or a VM service that needs
// the lock while the CPU holds it ends that CPU instead of deadlocking.
#ifndef W5VM_DATA_LOCK_H
#define W5VM_DATA_LOCK_H

#include "vm/cpu.h"

// Program lock (interrupt 1 function 2). False, with the CPU ended, when the
// CPU already holds it.
bool take_data_lock(cpu_state &cpu);

// Program unlock (interrupt 1 function 3). False, with the CPU ended, when
// the CPU does not hold it.
bool give_data_lock(cpu_state &cpu);

// For a VM service that takes the lock itself: false, with the CPU ended and
// a message naming the service, when the CPU holds the lock already.
bool data_lock_free_for(cpu_state &cpu, const char *service);

#endif
