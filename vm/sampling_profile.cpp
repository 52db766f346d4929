#include "vm/sampling_profile.h"

#include "vm/jit/native_code.h"
#include "vm/profile.h"
#include "vm/state.h"
#include "vm/whereabouts.h"

#include <atomic>
#include <csignal>
#include <cstdint>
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
    uintptr_t stack_mark = 0;  // above every native frame of the compiled code and of what it calls
};

std::unique_ptr<sampled_cpu[]> cpus;
S8 cpu_count = 0;
// Between start_sampling and stop_sampling: CPUs that start are sampled.
std::atomic<bool> sampling{false};
bool handler_installed = false;
struct sigaction previous_action{};
std::atomic<bool> failure_told{false};

// How far up the native stack a sample outside the compiled code looks for
// the return address of the call that left it.
constexpr uintptr_t call_search_bytes = 1024;

// The interrupted thread's instruction and stack pointers.
struct interrupted {
    const void *ip;
    uintptr_t sp;
};

interrupted interrupted_at(const void *context)
{
#if defined(__x86_64__)
    const greg_t *registers = static_cast<const ucontext_t *>(context)->uc_mcontext.gregs;
    return {reinterpret_cast<const void *>(registers[REG_RIP]), static_cast<uintptr_t>(registers[REG_RSP])};
#else
    (void)context;
    return {nullptr, 0};
#endif
}

// The instruction whose call the thread is in: the first word on the native
// stack from sp up (at most call_search_bytes, never past mark) that is a
// return address into an instruction's compiled code; -1 when there is none.
// Return addresses into the image's own code (the adapters of direct module
// calls, the fault handlers) are passed over. The words lie in other
// functions' frames, which the address sanitizer must not look at.
__attribute__((no_sanitize("address"))) S8 calling_instruction(uintptr_t sp, uintptr_t mark)
{
    for (uintptr_t at = (sp + 7) & ~uintptr_t{7}; at + sizeof(uintptr_t) <= mark && at - sp < call_search_bytes;
         at += sizeof(uintptr_t)) {
        auto word = *reinterpret_cast<const uintptr_t *>(at);
        S8 position = native_code_position(reinterpret_cast<const void *>(word - 1));
        if (position >= 0 && position < code_size) return position;
    }
    return -1;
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
    interrupted at = interrupted_at(context);
    S8 position = native_code_position(at.ip);
    if (position < 0) position = service_call_position(cpu->cpu_core);
    // Outside the instructions' code (in the image's own code, such as the
    // adapter of a direct module call, or beyond the image).
    if (position < 0 || position == code_size) position = calling_instruction(at.sp, cpu->stack_mark);
    if (position >= 0) note_sampled_position(cpu->cpu_core, position);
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
    // The compiled code runs below the frame of this function's caller.
    slot.stack_mark = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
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
