// The observation hooks and the table of running CPUs.
#include "vm/observe.h"

#include "vm/state.h"

#include <pthread.h>

#include <atomic>

instruction_observer observer = nullptr;
U1 *observe_at = nullptr;
std::atomic<U1> observe_every{0};
fault_observer_fn fault_observer = nullptr;

cpu_state *running_cpu(S8 n)
{
    if (threaddata == nullptr || n < 0 || n >= max_cpu) return nullptr;
    // The acquire load pairs with the release store in set_running_cpu: a thread that gets the
    // pointer also sees what was written to that state before it was published.
    return std::atomic_ref<cpu_state *>(threaddata[n].state).load(std::memory_order_acquire);
}

void set_running_cpu(S8 n, cpu_state *cpu)
{
    std::atomic_ref<cpu_state *>(threaddata[n].state).store(cpu, std::memory_order_release);
}

cpu_claim cpu_claim_of(S8 n)
{
    if (pthread_mutex_trylock(&data_mutex) != 0) return CPU_CLAIM_UNKNOWN;
    bool claimed = threaddata[n].status != 0;
    pthread_mutex_unlock(&data_mutex);
    return claimed ? CPU_CLAIMED : CPU_FREE;
}

bool cpu_claimed_now(S8 n)
{
    return __atomic_load_n(&threaddata[n].status, __ATOMIC_ACQUIRE) != 0;
}
