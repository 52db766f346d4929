#include "vm/sampling_profile.h"

#include "vm/jit/native_code.h"
#include "vm/profile.h"
#include "vm/state.h"
#include "vm/whereabouts.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <ucontext.h>
#include <unistd.h>

namespace {

// The timer of one CPU number; armed while the timer exists. The CPU's
// thread makes it, and either that thread or stop_sampling deletes it,
// whichever takes armed first.
struct sampled_cpu {
    std::atomic<bool> armed{false};
    timer_t timer{};
    S8 cpu_core = 0;
};

std::unique_ptr<sampled_cpu[]> cpus;
S8 cpu_count = 0;
// Between start_sampling and stop_sampling: CPUs that start are sampled.
std::atomic<bool> sampling{false};
bool handler_installed = false;
struct sigaction previous_action{};
std::atomic<bool> failure_told{false};

const void *interrupted_address(const void *context)
{
#if defined(__x86_64__)
    return reinterpret_cast<const void *>(static_cast<const ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
    return nullptr;
#endif
}

// The signal handler: counts where the interrupted CPU is. Only reads tables
// that stay as they are while CPUs run and counts with an atomic increment.
void take_sample(int, siginfo_t *info, void *context)
{
    if (info->si_code != SI_TIMER) return;  // a SIGPROF sent from outside
    const auto *cpu = static_cast<const sampled_cpu *>(info->si_value.sival_ptr);
    if (cpus == nullptr || cpu < &cpus[0] || cpu >= &cpus[cpu_count]) return;
    // A signal still pending when the timer was deleted.
    if (!cpu->armed.load(std::memory_order_acquire)) return;
    S8 position = native_code_position(interrupted_address(context));
    if (position >= 0) note_sampled_position(cpu->cpu_core, position);
    if (position < 0) position = service_call_position(cpu->cpu_core);
    if (position < 0) position = code_size;
    profile_sample(cpu->cpu_core, position);
}

void disarm(sampled_cpu &cpu)
{
    if (cpu.armed.exchange(false)) timer_delete(cpu.timer);
}

void tell_failure(const cpu_state &cpu, const char *what)
{
    if (failure_told.exchange(true)) return;
    std::fprintf(stderr, "w5vm: -P: CPU %lld is not sampled (%s)\n", static_cast<long long>(cpu.cpu_core), what);
}

} // namespace

bool start_sampling()
{
    cpus = std::make_unique<sampled_cpu[]>(static_cast<size_t>(max_cpu));
    cpu_count = max_cpu;
    for (S8 n = 0; n < cpu_count; n++) cpus[static_cast<size_t>(n)].cpu_core = n;
    struct sigaction action{};
    action.sa_sigaction = take_sample;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPROF, &action, &previous_action) != 0) {
        std::fprintf(stderr, "w5vm: -P: can't sample the compiled code (%s); the interpreter counts\n", std::strerror(errno));
        cpus.reset();
        cpu_count = 0;
        return false;
    }
    handler_installed = true;
    failure_told = false;
    sampling = true;
    return true;
}

void sample_cpu(const cpu_state &cpu)
{
    if (!sampling.load()) return;
    sampled_cpu &slot = cpus[static_cast<size_t>(cpu.cpu_core)];
    if (!prepare_profile_counters(cpu.cpu_core)) return tell_failure(cpu, "no memory for its counters");
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGPROF;
    event.sigev_value.sival_ptr = &slot;
    event._sigev_un._tid = gettid();  // sigev_notify_thread_id, which this C library does not name
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &slot.timer) != 0) return tell_failure(cpu, std::strerror(errno));
    slot.armed.store(true);
    const itimerspec every{{0, sample_interval_ns}, {0, sample_interval_ns}};
    if (timer_settime(slot.timer, 0, &every, nullptr) != 0) {
        disarm(slot);
        return tell_failure(cpu, std::strerror(errno));
    }
    // stop_sampling may have swept the CPUs before this one was armed.
    if (!sampling.load()) disarm(slot);
}

void stop_sampling_cpu(const cpu_state &cpu)
{
    if (cpus != nullptr) disarm(cpus[static_cast<size_t>(cpu.cpu_core)]);
}

void stop_sampling()
{
    sampling = false;
    for (S8 n = 0; n < cpu_count; n++) disarm(cpus[static_cast<size_t>(n)]);
}

void release_sampling()
{
    stop_sampling();
    if (handler_installed) sigaction(SIGPROF, &previous_action, nullptr);
    handler_installed = false;
    cpus.reset();
    cpu_count = 0;
}
