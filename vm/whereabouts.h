// Where each running CPU is, shown on standard error at the Ctrl-C question.
// The ordinary interpreter keeps a CPU's position in a register, so it is
// known while the CPU is inside a service call (the services note it) and,
// under the observed interpreter, before every instruction.
#ifndef W5VM_WHEREABOUTS_H
#define W5VM_WHEREABOUTS_H

#include "vm/cpu.h"

// Makes the records of max_cpu CPUs; before CPU 0 starts. Without them the
// notes below do nothing.
void prepare_whereabouts();

// Notes cpu.ep as the position of the CPU (the observed interpreter, before
// an instruction); followed tells whether every instruction is noted.
void note_position(const cpu_state &cpu);
void set_positions_followed(bool followed);

// A service call of the CPU at cpu.ep, noted from construction to destruction.
struct service_call {
    explicit service_call(const cpu_state &cpu);
    ~service_call();
    service_call(const service_call &) = delete;
    service_call &operator=(const service_call &) = delete;
    S8 cpu_core;
};

// One line per running CPU on standard error.
void show_whereabouts();

#endif
