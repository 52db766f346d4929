// The engine's breakpoints, watchpoints and stores, for every front end: the
// text commands call these, and so can a front end that speaks another
// protocol. Errors come back as one-line reasons; nothing is printed.
#ifndef W5DB_BREAKPOINTS_H
#define W5DB_BREAKPOINTS_H

#include "debugger/session.h"
#include "w5types.h"

#include <string>

// Adds the breakpoint or watchpoint e (a watchpoint from parse_watch), with a
// condition unless condition_text is empty. Its number, or 0 with the reason.
S4 add_stop_entry(session &s, stop_entry e, const std::string &condition_text, std::string &error);

// Gives breakpoint or watchpoint number the condition text; "" removes it.
bool set_stop_condition(session &s, S4 number, const std::string &text, std::string &error);

// Lets the next count crossings of breakpoint or watchpoint number pass.
bool set_ignore_count(session &s, S4 number, S8 count, std::string &error);

// Parses the conditions again over the debug information of a program just
// loaded; one whose names are gone keeps its text and stops its CPU with the
// reason when it is reached.
void refresh_conditions(session &s);

// Stores as "TARGET = VALUE" says (set var): a register of the current CPU,
// which must be stopped, a variable, an element or data memory.
bool set_value(session &s, const std::string &assignment_text, std::string &error);

#endif
