#include "debugger/control.h"

#include "debugger/symbols.h"
#include "format/code.h"
#include "format/opcodes.h"
#include "format/services.h"
#include "vm/core.h"
#include "vm/observe.h"
#include "vm/process_exit.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// What the observer needs to know about a code position.
enum position_kind : U1 {
    POSITION_STORES = 1,        // may change any data memory (stores, services)
    POSITION_AFTER_STORE = 2,
    POSITION_PUSHES = 4,        // changes the stack area only
    POSITION_AFTER_PUSH = 8,
    POSITION_WAITS = 16,        // a service call that may wait for long (input, sleep, join, data lock)
    POSITION_AFTER_WAIT = 32,
    POSITION_BREAK = 64,
};

struct cpu_record {
    cpu_state *state = nullptr;     // while stopped
    bool stopped = false;
    std::atomic<U1> in_service{0};
    std::atomic<S8> service_position{-1};
    S8 last_store = -1;             // the CPU's own thread only: the store it just ran, or -1
};

struct step_state {
    step_request request{STEP_NONE, 0, 0, 0};
    S8 remaining = 0;
    S8 depth = 0;                   // the return stack's depth when the step began
    S8 line = 0;
    S8 position = 0;
};

struct control_state {
    std::mutex mutex;
    std::condition_variable wake_main;
    std::condition_variable resume;
    std::unique_ptr<cpu_record[]> cpus;
    S8 cpu_count = 0;
    std::atomic<bool> stopping{false};   // every CPU is to stop; set from the first stop to the next resume
    std::atomic<bool> holding{false};    // scheduler locking: only released_cpu runs until the next stop
    std::atomic<S8> released_cpu{-1};
    bool killing = false;
    S8 generation = 0;                   // counts the resumes
    std::deque<stop_event> events;
    step_state step;
    bool running = false;
    bool cpu0_ended = false;
    pthread_t cpu0{};
    std::unique_ptr<U1[]> kinds;
    std::unique_ptr<U1[]> flags;         // observe_at: code_size + 1 entries
    program_view view{};
    stop_table *stops = nullptr;
};

control_state control;

// Stores and services may change any data memory, pushes only the stack.
bool is_store(U1 op)
{
    return instruction_fact.effect[op] == EFFECT_STORE || instruction_fact.effect[op] == EFFECT_SERVICE;
}

bool is_push(U1 op)
{
    return instruction_fact.effect[op] == EFFECT_PUSH;
}

bool may_wait(const U1 *code, S8 position)
{
    const service *called = service_at(code, position);
    return called != nullptr && called->wait != WAIT_NONE;
}

void set_flag(S8 position, U1 value)
{
    __atomic_store_n(&control.flags[position], value, __ATOMIC_RELAXED);
}

// A watchpoint's bytes differ from what it last saw. The seen bytes are read
// and written one by one atomically: CPUs compare them without the lock while
// the CPU that reports a change renews them.
bool differs(stop_entry &w)
{
    const U1 *now = control.view.data + w.address;
    for (size_t i = 0; i < w.value.size(); i++) {
        if (__atomic_load_n(&w.value[i], __ATOMIC_RELAXED) != now[i]) return true;
    }
    return false;
}

bool watch_changed()
{
    stop_table &stops = *control.stops;
    for (S8 i = 0; i <= stops.entries_ind; i++) {
        if (stops.entries[i].kind == STOP_WATCH && differs(stops.entries[i])) return true;
    }
    return false;
}

// The step request of the CPU that runs it is met at this instruction.
bool step_done(const cpu_state &cpu)
{
    step_state &s = control.step;
    S8 depth = cpu.jumpstack_ind;
    switch (s.request.kind) {
    case STEP_INSTRUCTION: return --s.remaining <= 0;
    case STEP_OVER:
        if (depth > s.depth) return false;
        if (depth < s.depth) return true;
        [[fallthrough]];
    case STEP_LINE: {
        if (control.view.symbols == nullptr) return --s.remaining <= 0;
        S8 line = line_of(control.view, cpu.ep);
        if (line == 0 || line == s.line) return false;
        s.line = line;
        return --s.remaining <= 0;
    }
    case STEP_OUT: return depth < s.depth;
    case STEP_PAST: return depth < s.depth || (depth == s.depth && cpu.ep > s.position);
    case STEP_TO: return depth < s.depth || (depth <= s.depth && cpu.ep == s.request.target);
    default: return false;
    }
}

void leave(cpu_record &record, S8 position)
{
    U1 kind = control.kinds[position];
    record.last_store = (kind & (POSITION_STORES | POSITION_PUSHES)) != 0 ? position : -1;
    if ((kind & POSITION_WAITS) != 0) {
        record.service_position.store(position, std::memory_order_relaxed);
        record.in_service.store(1, std::memory_order_release);
    }
}

void announce(stop_event event)
{
    control.events.push_back(std::move(event));
    control.stopping.store(true, std::memory_order_release);
    observe_every.store(1, std::memory_order_relaxed);
    control.wake_main.notify_all();
}

// True while scheduler locking holds CPU n.
bool held(S8 n)
{
    return control.holding.load(std::memory_order_acquire) && control.released_cpu.load(std::memory_order_relaxed) != n;
}

// Stops the calling CPU until a resume lets it run (or the kill).
void park(std::unique_lock<std::mutex> &lock, cpu_record &record, cpu_state &cpu)
{
    record.state = &cpu;
    record.stopped = true;
    S8 generation = control.generation;
    control.wake_main.notify_all();
    control.resume.wait(lock, [&] { return control.killing || (control.generation != generation && !held(cpu.cpu_core)); });
    record.stopped = false;
    record.state = nullptr;
}

[[noreturn]] void end_killed(std::unique_lock<std::mutex> &lock, cpu_state &cpu)
{
    lock.unlock();
    end_cpu(cpu);
    pthread_exit(nullptr);
}

stop_event event_at(U1 reason, const cpu_state &cpu)
{
    stop_event e{};
    e.reason = reason;
    e.cpu = cpu.cpu_core;
    e.position = cpu.ep;
    return e;
}

// Reports every watchpoint whose bytes the CPU's last store changed.
bool report_watches(const cpu_state &cpu, const cpu_record &record)
{
    if (record.last_store < 0) return false;
    bool found = false;
    stop_table &stops = *control.stops;
    for (S8 i = 0; i <= stops.entries_ind; i++) {
        stop_entry &w = stops.entries[i];
        if (w.kind != STOP_WATCH || !differs(w)) continue;
        const U1 *now = control.view.data + w.address;
        stop_event e = event_at(STOPPED_AT_WATCH, cpu);
        e.number = w.number;
        e.new_value.assign(now, now + w.value.size());
        e.old_value.resize(w.value.size());
        for (size_t k = 0; k < w.value.size(); k++) {
            e.old_value[k] = __atomic_load_n(&w.value[k], __ATOMIC_RELAXED);
            __atomic_store_n(&w.value[k], e.new_value[k], __ATOMIC_RELAXED);
        }
        if (!crossing_stops(w, cpu, control.view, e.condition_error)) continue;
        e.store_position = record.last_store;
        announce(std::move(e));
        found = true;
    }
    return found;
}

// Counts the crossing of every breakpoint at the CPU's position; e names the
// first that stops it. False when none does.
bool breakpoints_stop(const cpu_state &cpu, stop_event &e)
{
    stop_table &stops = *control.stops;
    e.number = 0;
    for (S8 i = 0; i <= stops.entries_ind; i++) {
        stop_entry &b = stops.entries[i];
        if (b.kind == STOP_WATCH || b.position != cpu.ep) continue;
        std::string error;
        if (crossing_stops(b, cpu, control.view, error) && e.number == 0) {
            e.number = b.number;
            e.condition_error = error;
        }
    }
    return e.number != 0;
}

bool report_breakpoint(const cpu_state &cpu)
{
    stop_event e = event_at(STOPPED_AT_BREAKPOINT, cpu);
    if (!breakpoints_stop(cpu, e)) return false;
    announce(std::move(e));
    return true;
}

void observe_slowly(cpu_state &cpu, cpu_record &record, bool step_met)
{
    std::unique_lock<std::mutex> lock(control.mutex);
    bool fresh = true;   // nothing was reported at this instruction yet
    for (;;) {
        if (control.killing) end_killed(lock, cpu);
        bool stopping = control.stopping.load(std::memory_order_relaxed);
        if (!stopping && held(cpu.cpu_core)) {
            // Held before this instruction: it is looked at afresh when the CPU may run.
            park(lock, record, cpu);
            continue;
        }
        if (!stopping) {
            bool stops = report_watches(cpu, record);
            if (fresh) {
                stops = report_breakpoint(cpu) || stops;
                if (step_met && !stops) {
                    announce(event_at(STOPPED_AFTER_STEP, cpu));
                    stops = true;
                }
            }
            if (!stops) break;
            park(lock, record, cpu);
            if (control.killing) continue;
            break;
        }
        // Another CPU stopped: stop here too. A breakpoint here is reported on the next continue,
        // found and tested by its position then (the command loop may be changing the table meanwhile).
        bool queued = fresh && (control.kinds[cpu.ep] & POSITION_BREAK) != 0;
        if (queued) announce(event_at(STOPPED_AT_BREAKPOINT, cpu));
        park(lock, record, cpu);
        if (control.killing) continue;
        if (queued) break;
        fresh = false;
    }
    leave(record, cpu.ep);
}

void observe(cpu_state &cpu)
{
    cpu_record &record = control.cpus[cpu.cpu_core];
    record.in_service.store(0, std::memory_order_relaxed);
    bool stopping = control.stopping.load(std::memory_order_acquire) || held(cpu.cpu_core);
    // The step request is read only after the resume that set it has been seen.
    bool step_met = !stopping && control.step.request.kind != STEP_NONE && control.step.request.cpu == cpu.cpu_core &&
                    step_done(cpu);
    if (!stopping && !step_met && (control.kinds[cpu.ep] & POSITION_BREAK) == 0 &&
        !(record.last_store >= 0 && watch_changed())) {
        leave(record, cpu.ep);
        return;
    }
    observe_slowly(cpu, record, step_met);
}

void observe_fault(cpu_state &cpu, const char *message)
{
    std::unique_lock<std::mutex> lock(control.mutex);
    if (control.killing) return;
    stop_event e = event_at(STOPPED_AT_FAULT, cpu);
    e.message = message;
    announce(std::move(e));
    park(lock, control.cpus[cpu.cpu_core], cpu);
}

void *run_cpu0(void *)
{
    vm_run_cpu0();
    std::lock_guard<std::mutex> lock(control.mutex);
    control.cpu0_ended = true;
    control.wake_main.notify_all();
    return nullptr;
}

// True while CPU n has been handed out but has not yet published its state.
// When the data lock is taken, a stopped CPU may hold it and the new CPU may
// wait for it in its start: then it counts as stopped.
bool starting(S8 n)
{
    return cpu_claim_of(n) == CPU_CLAIMED && running_cpu(n) == nullptr;
}

// Every running CPU is stopped or inside a service call that may wait.
bool settled()
{
    for (S8 n = 0; n < control.cpu_count; n++) {
        if (running_cpu(n) == nullptr) {
            if (starting(n)) return false;
            continue;
        }
        const cpu_record &record = control.cpus[n];
        if (!record.stopped && record.in_service.load(std::memory_order_acquire) == 0) return false;
    }
    return true;
}

// No CPU runs or is about to start (CPU 0's thread is joined instead: its end
// may leave its claim set when another CPU held the data lock). Once CPU 0 is
// gone and no other CPU is claimed, none can start again.
bool all_ended()
{
    if (running_cpu(0) != nullptr || vm_other_cpus_running()) return false;
    for (S8 n = 1; n < control.cpu_count; n++) {
        if (running_cpu(n) != nullptr) return false;
    }
    return true;
}

// Ends the CPUs still running and waits until they and CPU 0's thread are gone.
void end_all(std::unique_lock<std::mutex> &lock)
{
    control.killing = true;
    control.stopping.store(true, std::memory_order_release);
    observe_every.store(1, std::memory_order_relaxed);
    control.resume.notify_all();
    // CPUs that sleep, read, join or wait for the data lock end too.
    vm_end_waits();
    while (!all_ended()) control.wake_main.wait_for(lock, std::chrono::milliseconds(2));
    lock.unlock();
    pthread_join(control.cpu0, nullptr);
    lock.lock();
    control.running = false;
    control.killing = false;
    control.events.clear();
    control.step = step_state{};
    control.stopping.store(false, std::memory_order_relaxed);
    control.holding.store(false, std::memory_order_relaxed);
    control.released_cpu.store(-1, std::memory_order_relaxed);
    observe_every.store(0, std::memory_order_relaxed);
}

// Lets the CPUs run: all of them, or with hold_others only request.cpu.
void let_run(const step_request &request, bool hold_others)
{
    control.step = step_state{};
    control.step.request = request;
    if (request.kind != STEP_NONE) {
        const cpu_state &cpu = *control.cpus[request.cpu].state;
        control.step = {request, request.count, cpu.jumpstack_ind, line_of(control.view, cpu.ep), cpu.ep};
    }
    control.released_cpu.store(hold_others ? request.cpu : -1, std::memory_order_relaxed);
    control.holding.store(hold_others, std::memory_order_release);
    // Held CPUs are caught at their next instruction, like stepping ones.
    observe_every.store(request.kind != STEP_NONE || hold_others ? 1 : 0, std::memory_order_relaxed);
    control.stopping.store(false, std::memory_order_release);
    control.generation++;
    control.resume.notify_all();
}

// Takes the first event. A breakpoint that a CPU reached while the CPUs were
// stopping is tested now that the tables are still: false when it lets its
// CPU pass.
bool take_event(stop_event &e)
{
    e = std::move(control.events.front());
    control.events.pop_front();
    if (e.reason != STOPPED_AT_BREAKPOINT || e.number != 0) return true;
    return breakpoints_stop(*control.cpus[e.cpu].state, e);
}

// Waits for the next stop; when the events left over from the last one all
// let their CPUs pass, the CPUs run on as request and hold_others say.
stop_event wait_locked(std::unique_lock<std::mutex> &lock, const step_request &request, bool hold_others)
{
    for (;;) {
        if (!control.events.empty() && settled()) {
            stop_event e;
            if (take_event(e)) return e;
            if (control.events.empty()) let_run(request, hold_others);
            continue;
        }
        if (control.events.empty() && control.cpu0_ended) {
            end_all(lock);
            // What the program wrote is written out now, as at the end of w5vm.
            write_out_streams();
            stop_event e{};
            e.reason = STOPPED_PROGRAM_ENDED;
            e.cpu = -1;
            e.exit_status = exit_status() & 255;
            return e;
        }
        // The CPU that steps, or the only one let run, has ended.
        const step_request &step = control.step.request;
        bool awaited = step.kind != STEP_NONE || control.holding.load(std::memory_order_relaxed);
        if (control.events.empty() && awaited && step.cpu != 0 && running_cpu(step.cpu) == nullptr &&
            !starting(step.cpu)) {
            stop_event e{};
            e.reason = STOPPED_CPU_ENDED;
            e.cpu = step.cpu;
            e.position = -1;
            // The request stays as it is (other CPUs may be reading it) until the next resume.
            announce(std::move(e));
            continue;
        }
        control.wake_main.wait_for(lock, std::chrono::milliseconds(2));
    }
}

} // namespace

void control_attach(const program_view &view, stop_table &stops)
{
    std::lock_guard<std::mutex> lock(control.mutex);
    control.view = view;
    control.stops = &stops;
    control.cpu_count = vm_cpu_count();
    control.cpus = std::make_unique<cpu_record[]>(static_cast<size_t>(control.cpu_count));
    size_t size = static_cast<size_t>(view.code_size) + 1;
    control.kinds = std::make_unique<U1[]>(size);
    control.flags = std::make_unique<U1[]>(size);
    for (S8 i : code_walk(view.code, view.code_size)) {
        U1 length = instruction_length[view.code[i]];
        if (length == 0 || i + length > view.code_size) break;
        if (is_store(view.code[i])) {
            control.kinds[i] |= POSITION_STORES;
            control.kinds[i + length] |= POSITION_AFTER_STORE;
        }
        if (is_push(view.code[i])) {
            control.kinds[i] |= POSITION_PUSHES;
            control.kinds[i + length] |= POSITION_AFTER_PUSH;
        }
        if (may_wait(view.code, i)) {
            control.kinds[i] |= POSITION_WAITS;
            control.kinds[i + length] |= POSITION_AFTER_WAIT;
        }
    }
    observe_at = control.flags.get();
    observer = observe;
    fault_observer = observe_fault;
    vm_allow_ending_waits();
}

// A watchpoint covers some of the CPUs' stacks: pushes must be watched too.
bool watching_stacks()
{
    S8 stacks = control.view.stacks_start;
    const stop_table &stops = *control.stops;
    for (S8 i = 0; i <= stops.entries_ind; i++) {
        const stop_entry &e = stops.entries[i];
        if (e.kind == STOP_WATCH && e.address + e.length > stacks) return true;
    }
    return false;
}

void control_update_flags()
{
    std::lock_guard<std::mutex> lock(control.mutex);
    bool watching = has_watch(*control.stops);
    bool pushes = watching_stacks();
    for (S8 i = 0; i < control.view.code_size; i++) control.kinds[i] = static_cast<U1>(control.kinds[i] & ~POSITION_BREAK);
    const stop_table &stops = *control.stops;
    for (S8 i = 0; i <= stops.entries_ind; i++) {
        if (stops.entries[i].kind != STOP_WATCH) control.kinds[stops.entries[i].position] |= POSITION_BREAK;
    }
    U1 wanted = POSITION_WAITS | POSITION_AFTER_WAIT | POSITION_BREAK;
    if (watching) wanted |= POSITION_STORES | POSITION_AFTER_STORE;
    if (pushes) wanted |= POSITION_PUSHES | POSITION_AFTER_PUSH;
    for (S8 i = 0; i < control.view.code_size; i++) set_flag(i, (control.kinds[i] & wanted) != 0 ? 1 : 0);
}

bool control_start()
{
    std::lock_guard<std::mutex> lock(control.mutex);
    control.events.clear();
    control.step = step_state{};
    control.stopping.store(false, std::memory_order_relaxed);
    control.killing = false;
    control.holding.store(false, std::memory_order_relaxed);
    control.released_cpu.store(-1, std::memory_order_relaxed);
    control.cpu0_ended = false;
    for (S8 n = 0; n < control.cpu_count; n++) {
        control.cpus[n].in_service.store(0);
        control.cpus[n].last_store = -1;
    }
    observe_every.store(0, std::memory_order_relaxed);
    if (pthread_create(&control.cpu0, nullptr, run_cpu0, nullptr) != 0) return false;
    control.running = true;
    return true;
}

stop_event control_wait()
{
    std::unique_lock<std::mutex> lock(control.mutex);
    return wait_locked(lock, {STEP_NONE, 0, 0, 0}, false);
}

stop_event control_resume(const step_request &request, bool hold_others)
{
    std::unique_lock<std::mutex> lock(control.mutex);
    // What stopped meanwhile is reported first, without running anything.
    if (control.events.empty()) let_run(request, hold_others);
    return wait_locked(lock, request, hold_others);
}

void control_kill()
{
    std::unique_lock<std::mutex> lock(control.mutex);
    if (control.running) end_all(lock);
}

bool control_running()
{
    std::lock_guard<std::mutex> lock(control.mutex);
    return control.running;
}

cpu_condition control_cpu_condition(S8 n)
{
    std::lock_guard<std::mutex> lock(control.mutex);
    if (!control.running || n < 0 || n >= control.cpu_count) return CPU_NOT_RUNNING;
    if (running_cpu(n) == nullptr) {
        return cpu_claimed_now(n) && !(n == 0 && control.cpu0_ended) ? CPU_STARTING : CPU_NOT_RUNNING;
    }
    if (control.cpus[n].stopped) return CPU_STOPPED;
    if (control.cpus[n].in_service.load(std::memory_order_acquire) != 0) return CPU_IN_SERVICE;
    return CPU_BUSY;
}

S8 control_cpu_count()
{
    std::lock_guard<std::mutex> lock(control.mutex);
    return control.cpu_count;
}

cpu_state *control_stopped_cpu(S8 n)
{
    std::lock_guard<std::mutex> lock(control.mutex);
    if (!control.running || n < 0 || n >= control.cpu_count || !control.cpus[n].stopped) return nullptr;
    return control.cpus[n].state;
}

S8 control_cpu_position(S8 n)
{
    std::lock_guard<std::mutex> lock(control.mutex);
    if (!control.running || n < 0 || n >= control.cpu_count) return -1;
    const cpu_record &record = control.cpus[n];
    if (record.stopped) return record.state->ep;
    if (record.in_service.load(std::memory_order_acquire) != 0) return record.service_position.load();
    return -1;
}

void control_interrupt()
{
    std::lock_guard<std::mutex> lock(control.mutex);
    if (!control.running || control.stopping.load(std::memory_order_relaxed)) return;
    stop_event e{};
    e.reason = STOPPED_BY_INTERRUPT;
    e.cpu = -1;
    e.position = -1;
    announce(std::move(e));
}
