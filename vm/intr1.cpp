// Interrupt 1: CPU cores and threads.
#include "format/services.h"
#include "vm/core.h"
#include "vm/cpu.h"
#include "vm/data_lock.h"
#include "vm/modules.h"
#include "vm/state.h"
#include "vm/wait_end.h"
#include "vm/whereabouts.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
constexpr useconds_t join_poll_us = 200;

bool fatal(cpu_state &cpu, const char *message)
{
    cpu_fatal(cpu, message);
    return false;
}

// Under the data lock: the lowest free CPU, marked running, or -1.
S8 claim_free_cpu()
{
    pthread_mutex_lock(&data_mutex);
    S8 found = -1;
    for (S8 i = 0; i < max_cpu && found < 0; i++) {
        if (threaddata[i].status == 0) {
            threaddata[i].status = 1;
            found = i;
        }
    }
    pthread_mutex_unlock(&data_mutex);
    return found;
}

// Fills record n for a CPU that starts at start with a copy of the caller's
// stack, and creates its thread; false when the thread cannot be created.
// The copy is made first, before the caller can change its stack again; the
// record then shows no caller data left to copy. Record and thread handle
// are written in the one hold of the data lock that also creates the
// thread: the new CPU reads its record under the lock, so it finds the
// record complete, and once the new CPU can run nothing here waits for the
// lock, which its program may take and hold until this caller goes on.
bool create_cpu(const cpu_state &cpu, S8 n, S8 start)
{
    U1 *slice_top, *slice_bottom;
    cpu_stack_slice(n, slice_top, slice_bottom);
    S8 depth = cpu.sp_top - cpu.sp;
    if (depth > 0) std::memcpy(slice_top - depth, cpu.sp, static_cast<size_t>(depth));

    // Nobody joins a CPU's thread (a join watches the status), so it is
    // created detached and leaves nothing behind when it ends.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_mutex_lock(&data_mutex);
    struct threaddata &r = threaddata[n];
    r.sp = cpu.sp_top;
    r.sp_top = cpu.sp_top;
    r.sp_bottom = cpu.sp_bottom;
    r.sp_thread = slice_top - depth;
    r.sp_top_thread = slice_top;
    r.sp_bottom_thread = slice_bottom;
    r.ep_startpos = start;
    r.started_from = cpu.ep;
    r.starter = cpu.cpu_core;
    bool created = pthread_create(&r.id, &attr, run, cpu_start_arg(n)) == 0;
    if (!created) r.status = 0;
    pthread_mutex_unlock(&data_mutex);
    pthread_attr_destroy(&attr);
    return created;
}

bool start_cpu(cpu_state &cpu, S8 start)
{
    if (!data_lock_free_for(cpu, "start CPU")) return false;
    S8 n = claim_free_cpu();
    if (n < 0) {
        std::fprintf(stderr, "start CPU: this run allows %lli CPU%s (-C, default %lli) and all are running; -C %lli "
                             "allows one more\n",
                     static_cast<long long>(max_cpu), max_cpu == 1 ? "" : "s", static_cast<long long>(default_max_cpu),
                     static_cast<long long>(max_cpu + 1));
        return fatal(cpu, "ERROR: can't start new CPU core!");
    }
    lock_module_calls();
    if (!quiet_run)
        std::printf("current CPU: %lli, starts new CPU: %lli\n", static_cast<long long>(cpu.cpu_core),
                    static_cast<long long>(n));
    if (!create_cpu(cpu, n, start)) return fatal(cpu, "ERROR: can't start new thread!");
    return true;
}

// True while a CPU other than 0 and the caller is running.
bool others_running(S8 caller)
{
    pthread_mutex_lock(&data_mutex);
    bool running = false;
    for (S8 i = 1; i < max_cpu; i++) running = running || (i != caller && threaddata[i].status != 0);
    pthread_mutex_unlock(&data_mutex);
    return running;
}

bool service_join_cpus(cpu_state &cpu, U1)
{
    if (!data_lock_free_for(cpu, "join CPUs")) return false;
    if (!quiet_run) std::printf("JOINING THREADS...\n");
    bool running;
    do {
        running = others_running(cpu.cpu_core);
        usleep(join_poll_us);
    } while (running && !waits_ended());
    return true;
}

bool service_free_cpus(cpu_state &cpu, U1 a)
{
    if (!data_lock_free_for(cpu, "free CPUs")) return false;
    pthread_mutex_lock(&data_mutex);
    S8 free_count = 0;
    for (S8 i = 0; i < max_cpu; i++) free_count += threaddata[i].status == 0 ? 1 : 0;
    pthread_mutex_unlock(&data_mutex);
    cpu.regi[a] = free_count;
    return true;
}

bool service_end_cpu(cpu_state &cpu, U1 a)
{
    if (!quiet_run) std::printf("thread EXIT\n");
    retcode = cpu.regi[a];
    cpu.exit_value = cpu.regi[a];
    return false;
}

// The rest of the services, one per row of the service list and named after it.

bool service_start_cpu(cpu_state &cpu, U1 a)
{
    return start_cpu(cpu, cpu.regi[a]);
}

bool service_take_lock(cpu_state &cpu, U1)
{
    return take_data_lock(cpu);
}

bool service_give_lock(cpu_state &cpu, U1)
{
    return give_data_lock(cpu);
}

bool service_cpu_number(cpu_state &cpu, U1 a)
{
    cpu.regi[a] = cpu.cpu_core;
    return true;
}

} // namespace

// Generated from the service list: a row without its service_ function fails to compile.
namespace {
bool serve(cpu_state &cpu, U1 n, U1 a)
{
    switch (n) {
#define W5_SERVICE_CASE(number, name, ...) \
    case number: return service_##name(cpu, a);
        W5_INTR1_LIST(W5_SERVICE_CASE)
#undef W5_SERVICE_CASE
    default: {
        char message[64];
        std::snprintf(message, sizeof message, "FATAL ERROR: INTR1: %lli does not exist!", static_cast<long long>(n));
        return fatal(cpu, message);
    }
    }
}
} // namespace

bool intr1(cpu_state &cpu, U1 n, U1 a)
{
    service_call noted(cpu);
    // A wait that the debugger ended ends the CPU.
    return serve(cpu, n, a) && !waits_ended();
}
