// The error-checking data lock over data_mutex.
#include "vm/data_lock.h"

#include "vm/state.h"
#include "vm/wait_end.h"

#include <cstdio>

bool take_data_lock(cpu_state &cpu)
{
    if (cpu.holds_lock) {
        cpu_fatal(cpu, "FATAL ERROR: data lock: this CPU holds the lock already!");
        return false;
    }
    if (!lock_data_mutex()) return false;
    cpu.holds_lock = 1;
    return true;
}

bool give_data_lock(cpu_state &cpu)
{
    if (!cpu.holds_lock) {
        cpu_fatal(cpu, "FATAL ERROR: data lock: this CPU does not hold the lock!");
        return false;
    }
    // With the flag cleared, end_cpu does not unlock a second time.
    cpu.holds_lock = 0;
    pthread_mutex_unlock(&data_mutex);
    return true;
}

bool data_lock_free_for(cpu_state &cpu, const char *service)
{
    if (!cpu.holds_lock) return true;
    char message[128];
    std::snprintf(message, sizeof message, "FATAL ERROR: %s: unlock the data lock first!", service);
    cpu_fatal(cpu, message);
    return false;
}
