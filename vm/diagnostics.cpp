#include "vm/diagnostics.h"

#include "vm/jit/native_code.h"
#include "vm/observe.h"
#include "vm/profile.h"
#include "vm/sampling_profile.h"
#include "vm/trace.h"
#include "vm/whereabouts.h"

#include <atomic>

S8 trace_count = -1;
bool profile_run = false;

namespace {

std::atomic<bool> tracing{false};

void observe_instruction(cpu_state &cpu)
{
    note_position(cpu);
    if (profile_run) profile_instruction(cpu);
    if (!tracing.load(std::memory_order_relaxed)) return;
    trace_instruction(cpu);
    if (!trace_finished()) return;
    tracing = false;
    // Nothing left to observe: the observed interpreter runs at nearly full speed.
    if (!profile_run) {
        set_positions_followed(false);
        observe_every = 0;
    }
}

} // namespace

void start_diagnostics()
{
    prepare_whereabouts();
    if (trace_count < 0 && !profile_run) return;
    // -P under -J samples the compiled code, which is compiled now for it;
    // when it cannot be, or with -T, the interpreter runs and counts.
    native_code_places = profile_run && trace_count < 0 && native_code_requested;
    if (native_code_places && compile_native_code() && start_sampling()) {
        start_profile(true);
        set_positions_followed(true);
        return;
    }
    if (profile_run) start_profile(false);
    if (trace_count >= 0) {
        set_trace_limit(trace_count == 0 ? -1 : trace_count);
        tracing = true;
    }
    observer = observe_instruction;
    observe_every = 1;
    set_positions_followed(true);
}

void diagnostics_cpu_end(const cpu_state &cpu)
{
    if (trace_count >= 0) trace_cpu_end(cpu);
}

void finish_diagnostics()
{
    stop_sampling();
    if (profile_run) print_profile();
}

void release_diagnostics()
{
    release_sampling();
    release_profile();
}
