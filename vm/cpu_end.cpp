// The ends of a CPU: the fatal end and the thread end.
#include "vm/config.h"
#include "vm/cpu.h"
#include "vm/diagnostics.h"
#include "vm/fault_report.h"
#include "vm/observe.h"
#include "vm/state.h"

#include <cstdio>
#include <cstdlib>

void cpu_fatal(cpu_state &cpu, const char *message)
{
    std::printf("%s\n", message);
    if constexpr (prints_fault_position) std::printf("epos: %lli\n\n", static_cast<long long>(cpu.ep));
    cpu_fail(cpu, message);
}

void cpu_fail(cpu_state &cpu, const char *message)
{
    retcode = 1;
    cpu.exit_value = 1;
    cpu_ended_fatally = true;
    std::snprintf(cpu.fault, sizeof cpu.fault, "%s", message);
    if (fault_observer) fault_observer(cpu, message);
}

int exit_status()
{
    int status = static_cast<int>(retcode);
    // The low 8 bits are what the parent sees.
    if (cpu_ended_fatally && (status & 0xff) == 0) status = 1;
    return status;
}

void release_data_lock_if_held(cpu_state &cpu)
{
    if (!cpu.holds_lock) return;
    cpu.holds_lock = 0;
    pthread_mutex_unlock(&data_mutex);
}

void *end_cpu(cpu_state &cpu)
{
    diagnostics_cpu_end(cpu);
    if (cpu.fault[0] != 0) report_fault(cpu);
    set_running_cpu(cpu.cpu_core, nullptr);
    std::free(cpu.jumpoffs);
    cpu.jumpoffs = nullptr;
    release_data_lock_if_held(cpu);
    // The end of CPU 0 ends the VM: it must not wait for a lock that another
    // CPU's program holds, so it marks itself stopped only when the lock is free.
    if (cpu.cpu_core == 0 ? pthread_mutex_trylock(&data_mutex) == 0 : pthread_mutex_lock(&data_mutex) == 0) {
        threaddata[cpu.cpu_core].status = 0;
        pthread_mutex_unlock(&data_mutex);
    }
    return reinterpret_cast<void *>(static_cast<intptr_t>(cpu.exit_value));
}
