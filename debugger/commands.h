// The commands of the debugger, one function each, and the line that runs them.
#ifndef W5DB_COMMANDS_H
#define W5DB_COMMANDS_H

#include "debugger/command_table.h"
#include "debugger/session.h"

#include <string>

// Runs one command line; messages of failed commands go to standard error.
void execute_command(session &s, const std::string &line);

// help [COMMAND].
void command_help(const std::string &args);

// Runs the row of table[0..last] that the first word of args names (info
// WHAT, set WHAT) with the rest of args.
void run_subcommand(session &s, const std::string &args, const command_row *table, S8 last, const char *command);

// Running and stepping (commands_run.cpp).
void command_run(session &s, const std::string &args);
void command_continue(session &s, const std::string &args);
void command_step(session &s, const std::string &args, U1 kind);
void command_finish(session &s, const std::string &args);
void command_until(session &s, const std::string &args);
void command_kill(session &s, const std::string &args);

// Breakpoints and watchpoints (commands_break.cpp).
void command_break(session &s, const std::string &args, bool temporary);
void command_delete(session &s, const std::string &args);
void command_watch(session &s, const std::string &args);

// The watchpoint of "watch EXPRESSION [LENGTH]", its bytes as they are now;
// false with a reason.
bool parse_watch(session &s, const std::string &args, stop_entry &w, std::string &error);
void command_info_breakpoints(session &s, bool watches_only);
void command_condition(session &s, const std::string &args);
void command_ignore(session &s, const std::string &args);
// "Will ignore next 2 crossings of breakpoint 1."
std::string ignore_message(S4 number, S8 count);

// Looking at data and code (commands_data.cpp).
void command_print(session &s, const std::string &args);
void command_x(session &s, const std::string &format, const std::string &args);
void command_display(session &s, const std::string &args);
void command_undisplay(session &s, const std::string &args);
void command_info_display(session &s);
void command_info_registers(session &s, const std::string &args);
void command_info_stack(session &s);
void command_backtrace(session &s);
void command_list(session &s, const std::string &args);
void command_set_variable(session &s, const std::string &args);

// CPUs (commands_cpu.cpp).
void command_info_cpus(session &s);
void command_cpu(session &s, const std::string &args);
void command_set_scheduler_locking(session &s, const std::string &args);
void command_show_scheduler_locking(session &s);

#endif
