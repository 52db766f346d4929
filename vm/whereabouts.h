// Where each running CPU is, shown on standard error at the Ctrl-C question.
// A CPU's position is known while the CPU is inside a service call (the
// services note it) and, under the observed interpreter, before every
// instruction. The ordinary interpreter keeps it in a register: for the
// question its dispatch table is turned to a handler that notes it.
#ifndef W5VM_WHEREABOUTS_H
#define W5VM_WHEREABOUTS_H

#include "vm/cpu.h"

#include <atomic>

// Makes the records of max_cpu CPUs; before CPU 0 starts. Without them the
// notes below do nothing.
void prepare_whereabouts();

// Notes cpu.ep as the position of the CPU (the observed interpreter, before
// an instruction); followed tells whether the positions are noted as the
// CPUs run (every instruction, or every sample of -P under -J).
void note_position(const cpu_state &cpu);
void set_positions_followed(bool followed);

// Notes the position where a sample of -P under -J found the CPU; only an
// atomic store, so a signal handler may note.
void note_sampled_position(S8 cpu_core, S8 position);

// A service call of the CPU at cpu.ep, noted from construction to destruction.
struct service_call {
    explicit service_call(const cpu_state &cpu);
    ~service_call();
    service_call(const service_call &) = delete;
    service_call &operator=(const service_call &) = delete;
    S8 cpu_core;
};

// The position of the service call the CPU is in, -1 when it is in none;
// only atomic loads, so a signal handler may ask.
S8 service_call_position(S8 cpu_core);

// The dispatch table of the ordinary interpreter: dispatch_entries entries,
// which are handlers[] but for the time the question turns them all to note.
// Offered by the CPU's thread once it is filled, withdrawn before the CPU
// ends; the question turns only an offered table.
constexpr int dispatch_entries = 256;
void offer_dispatch_table(S8 cpu_core, std::atomic<void *> *table, void *const *handlers, void *note);
void withdraw_dispatch_table(S8 cpu_core);

// Called by the handler note on the CPU's own thread before the instruction
// at ep: notes ep for the question and restores the table.
void note_running_position(S8 cpu_core, S8 ep);

// One line per running CPU on standard error.
void show_whereabouts();

#endif
