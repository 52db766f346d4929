// The program under control: CPUs run on their own threads and stop in the
// observer (breakpoints, watchpoints, steps, fatal errors, Ctrl-C); when one
// CPU stops all CPUs stop, and the command loop on the main thread looks at
// them until it lets them all run on.
#ifndef W5DB_CONTROL_H
#define W5DB_CONTROL_H

#include "debugger/program_view.h"
#include "debugger/stop_table.h"
#include "vm/cpu.h"
#include "w5types.h"

#include <string>
#include <vector>

enum stop_reason : U1 {
    STOPPED_AT_BREAKPOINT,
    STOPPED_AT_WATCH,
    STOPPED_AT_FAULT,
    STOPPED_AFTER_STEP,
    STOPPED_BY_INTERRUPT,
    STOPPED_CPU_ENDED,
    STOPPED_PROGRAM_ENDED,
};

struct stop_event {
    U1 reason;
    S8 cpu;                       // -1 for an interrupt and the program's end
    S8 position;
    S4 number;                    // the breakpoint's or watchpoint's number; 0: the breakpoint at position
    std::string message;          // a fatal error's message
    std::vector<U1> old_value;    // a watchpoint's bytes before and after the store
    std::vector<U1> new_value;
    S8 store_position;            // the instruction that stored
    int exit_status;              // the program's end
    std::string condition_error;  // why the stopping breakpoint's condition could not be tested
};

enum step_kind : U1 {
    STEP_NONE,
    STEP_INSTRUCTION,   // stepi
    STEP_LINE,          // step
    STEP_OVER,          // next
    STEP_OUT,           // finish
    STEP_PAST,          // until: to a later position, or out
    STEP_TO,            // until LOCATION: to the position, or out
};

struct step_request {
    U1 kind;
    S8 cpu;             // the CPU that steps; with STEP_NONE the one that runs when the others are held
    S8 count;
    S8 target;          // STEP_TO
};

enum cpu_condition : U1 {
    CPU_NOT_RUNNING,
    CPU_STOPPED,        // stopped in the observer: its state can be read
    CPU_IN_SERVICE,     // inside a service call that may wait (input, sleep, join, data lock)
    CPU_BUSY,           // running, not yet stopped
    CPU_STARTING,       // handed out, not yet at its first instruction (it may wait for the data lock)
};

// Installs the observers for the loaded program (view: code and data of the
// loaded program; stops: the tables the observer obeys). Call after each load.
void control_attach(const program_view &view, stop_table &stops);

// Sets the observation flags from the tables; call after they change.
void control_update_flags();

// Starts CPU 0 on its own thread; false when the thread can't be created.
bool control_start();

// Lets the CPUs run (after setting the step request, if any) and waits until
// something stops them or the program ends. With hold_others only step.cpu
// runs; the others stay stopped (scheduler locking).
stop_event control_resume(const step_request &step, bool hold_others);

// Waits for the first stop of a program just started.
stop_event control_wait();

// Ends every CPU of the program and waits until they are gone.
void control_kill();

// True between control_start and the program's end (or control_kill).
bool control_running();

cpu_condition control_cpu_condition(S8 n);

// The number of CPUs the loaded program may run on.
S8 control_cpu_count();

// The state of CPU n while it is stopped, or nullptr.
cpu_state *control_stopped_cpu(S8 n);

// The position of CPU n while it is stopped or in a service call; -1 otherwise.
S8 control_cpu_position(S8 n);

// Answers Ctrl-C while the program runs: stops every CPU.
void control_interrupt();

#endif
