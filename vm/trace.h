// The instruction trace of -T: one line per executed instruction on standard
// error, with the CPU, the code position, the source line when known, the
// instruction and every register it wrote with its new value:
//   CPU 0  61  prog.w5asm:14  divi, 1, 2, 3  -> I3 = 5
// A line is finished when its CPU reaches its next instruction or ends.
#ifndef W5VM_TRACE_H
#define W5VM_TRACE_H

#include "vm/cpu.h"

// Sets the number of instructions to trace on all CPUs together; -1 for no limit.
void set_trace_limit(S8 count);

// Called before each instruction of a traced CPU. False once the limit is
// reached (the line that reached it printed, the notice of the end too).
bool trace_instruction(const cpu_state &cpu);

// Finishes the CPU's last line; called at its thread end.
void trace_cpu_end(const cpu_state &cpu);

#endif
