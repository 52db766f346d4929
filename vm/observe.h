// Watching CPUs run: tracing, profiling and the debugger. The ordinary
// interpreter never looks at any of it; run() picks the observed instance of
// the interpreter when observer is set.
#ifndef W5VM_OBSERVE_H
#define W5VM_OBSERVE_H

#include "vm/cpu.h"
#include "w5types.h"

#include <atomic>

// Called on the CPU's own thread before an instruction runs, when its position is flagged in observe_at
// or observe_every is set. cpu.ep, cpu.sp and cpu.jumpstack_ind are current. The observer may read and
// write the CPU's registers and data memory, and may block (a debugger's stop).
using instruction_observer = void (*)(cpu_state &cpu);
extern instruction_observer observer;       // set before CPUs start; nullptr: the ordinary interpreter runs
// code_size + 1 flags (nonzero: observe before this position; the last one stands for the end of the
// code and is never set), or nullptr. Set before CPUs start; the flags may change at any time.
extern U1 *observe_at;
extern std::atomic<U1> observe_every;       // nonzero: observe before every instruction on every CPU

// Called on the CPU's thread when it ends on a fatal error, after the message is printed and before the
// thread end; may block (the debugger stops there so the user can look around). message is the fatal
// line, or "" when the reason was printed elsewhere (the bounds check, a service). cpu.ep is current;
// cpu.sp and cpu.jumpstack_ind are current when observer is set too (the ordinary interpreter keeps
// them in registers).
using fault_observer_fn = void (*)(cpu_state &cpu, const char *message);
extern fault_observer_fn fault_observer;

// The state of CPU n while it runs (nullptr otherwise); stable while that CPU is stopped in an observer.
cpu_state *running_cpu(S8 n);

// Whether CPU n is handed out (started and not yet ended), read under the
// data lock without waiting for it: unknown while a program holds the lock.
enum cpu_claim : U1 { CPU_FREE, CPU_CLAIMED, CPU_CLAIM_UNKNOWN };
cpu_claim cpu_claim_of(S8 n);

// The same read without the lock (which a stopped CPU may hold): a look, not a decision.
bool cpu_claimed_now(S8 n);

// Publishes (or, with nullptr, withdraws) the state of the CPU that runs on the calling thread.
void set_running_cpu(S8 n, cpu_state *cpu);

#endif
