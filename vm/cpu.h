// The private state of one running CPU and the interface between the
// interpreter and the services it calls.
#ifndef W5VM_CPU_H
#define W5VM_CPU_H

#include "w5types.h"

#include <cstdint>

struct cpu_state {
    S8 cpu_core;
    S8 ep;                 // code offset of the current instruction
    U1 *sp;
    U1 *sp_top;
    U1 *sp_bottom;
    S8 jumpstack_ind;
    S8 *jumpoffs;
    void *native_return_base;  // -J: the native stack pointer of an empty return stack
    void *native_return_full;  // and of a full one
    U1 overflow;           // flag of interrupt 0 functions 251 and 252
    U1 holds_lock;         // 1 while this CPU holds the data lock
    S8 exit_value;         // thread exit value once the CPU ends
    char fault[192];       // message of a fatal end, reported at the thread end; empty otherwise
    S8 regi[256];
    F8 regd[256];
    S8 jumpstack[256];
    U1 input_str[512];
};

// Ends the CPU on a fatal error: prints the message as a line, then the
// "epos" line (ordinary build), then as cpu_fail.
// The caller then leaves the interpreter through the thread end.
void cpu_fatal(cpu_state &cpu, const char *message);

// Ends the CPU on a failure whose own message is already printed: sets
// retcode and the exit value to 1, marks the run as failed and keeps message
// for the report on standard error that the thread end prints.
void cpu_fail(cpu_state &cpu, const char *message);

// The process's exit status: retcode, but 1 when that would read as success
// while some CPU has ended fatally.
int exit_status();

// Interrupt services. Each returns true when the program goes on with the
// next instruction, false when this CPU ends (message, retcode and
// cpu.exit_value already set).
bool intr0(cpu_state &cpu, U1 n, U1 a, U1 b, U1 c);
bool intr1(cpu_state &cpu, U1 n, U1 a);

// Runs CPU number cpu_core until it ends; the thread's start routine. Its
// argument is the CPU number made with cpu_start_arg().
void *run(void *cpu_core);

// Frees what the interpreter's CPUs share (the copy of the code they run
// on); once no CPU runs.
void release_interpreter();

inline void *cpu_start_arg(S8 cpu_core)
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(cpu_core));
}

// Thread end of a CPU: reports a fatal end on standard error, frees its jump
// table, releases the data lock if it holds it, marks its threaddata record
// stopped under data_mutex. Returns the thread's exit value (cpu.exit_value).
// cpu.ep and cpu.jumpstack_ind must be current.
void *end_cpu(cpu_state &cpu);

// Unlocks data_mutex when cpu.holds_lock is set and clears the flag.
// Defined in vm/cpu_end.cpp; the thread end calls it.
void release_data_lock_if_held(cpu_state &cpu);

#endif
