// What the user sees when the program stops: the reason, the place, the
// source line and the displays.
#ifndef W5DB_STOP_REPORT_H
#define W5DB_STOP_REPORT_H

#include "debugger/control.h"
#include "debugger/session.h"

// Prints the stop and makes the CPU that stopped the current one.
void report_stop(session &s, const stop_event &e);

// Prints the displays for the current CPU.
void show_displays(session &s);

// "CPU 0, position 60 in :next at prog.w5asm:14" and the code line there.
void show_place(session &s, S8 cpu, S8 position);

// The instruction at position as the source shows it: "14\t<source line>", or
// "60:\tjsr, :print_term" when the source line is not known.
std::string code_line(const session &s, S8 position);

#endif
