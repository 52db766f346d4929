// Clock and stop-watch services of interrupt 0 (functions 8, 17 to 19, 24, 25).
#ifndef W5VM_CLOCK_H
#define W5VM_CLOCK_H

#include "vm/cpu.h"


// Local time and date now, each from one conversion.
void local_time(cpu_state &cpu, U1 hour, U1 minute, U1 second);
void local_date(cpu_state &cpu, U1 year, U1 month, U1 day);
void local_weekday(cpu_state &cpu, U1 weekday);

// The VM's one stop-watch: start, and stop with the elapsed milliseconds
// printed and, rounded up, stored in timer_int and regi[reg].
void start_timer();
void stop_timer(cpu_state &cpu, U1 reg);

#endif
