// One debugging session: the program, its debug information, the
// breakpoint and display tables and the state the commands share.
#ifndef W5DB_SESSION_H
#define W5DB_SESSION_H

#include "debugger/program_view.h"
#include "debugger/stop_table.h"
#include "vm/cpu.h"
#include "w5types.h"

#include <string>
#include <vector>

// set scheduler-locking: whether the other CPUs stay stopped while the current one runs.
enum scheduler_locking_mode : U1 {
    LOCKING_OFF,        // every CPU runs
    LOCKING_ON,         // only the current CPU runs
    LOCKING_STEP,       // only the current CPU runs while it steps (step, next, stepi)
};

struct session {
    std::vector<char *> vm_argv;        // the VM's command line, scanned again before each new run
    std::string program;                // the program's name as given
    std::vector<std::string> source;
    bool has_source = false;
    program_view view{};
    stop_table stops;
    display_table displays;
    S8 current_cpu = 0;
    S4 stopped_by = 0;                  // the breakpoint or watchpoint of the last stop; 0 for other stops
    U1 scheduler_locking = LOCKING_OFF;
    S8 list_line = 0;                   // first line of the next plain "list"; 0: around the current line
    bool loaded = false;                // the program is in memory
    bool used = false;                  // it ran since it was loaded: "run" loads it anew
    bool quit = false;
    bool commands_from_terminal = false;  // then the program reads the terminal too, unless run names a file
};

// Scans the VM's options and loads the program with its debug information;
// false after the VM's or the debugger's message.
bool load_program(session &s);

// Releases the loaded program and loads it anew (for a new run).
bool reload_program(session &s);

// The end of the debugger, as w5vm ends: ends the program if it runs,
// releases the machine (what the program wrote is written out) and checks
// standard output. Returns the debugger's exit status: 0, or 1 when its
// output could not be written.
int end_session(session &s);

// The state of the current CPU when it is stopped, else nullptr with the reason.
cpu_state *stopped_cpu(session &s, std::string &error);

// Prints an error message of a command on standard error (after what is on standard output).
void command_error(const std::string &message);

// Prints a line on standard output.
void say(const std::string &line);

#endif
