// The instruction trace of -T: one line per executed instruction on standard
// error, with the CPU, the code position, the source line when known, the
// instruction and every register it wrote with its new value:
//   CPU 0  61  prog.w5asm:14  divi, 1, 2, 3  -> I3 = 5
// A line is finished when its CPU reaches its next instruction or ends.
// With a limit, CPUs with an open line are observed until they finish it.
#ifndef W5VM_TRACE_H
#define W5VM_TRACE_H

#include "vm/cpu.h"

// Sets the number of instructions to trace on all CPUs together; -1 for no limit.
void set_trace_limit(S8 count);

// Called before each instruction of a traced CPU: prints the line of its
// previous instruction and opens the line of this one while the limit lasts.
void trace_instruction(const cpu_state &cpu);

// True once the limit is reached and every open line is printed (then the
// notice "trace: limit of N instructions reached" is out too).
bool trace_finished();

// Finishes the CPU's last line; called at its thread end.
void trace_cpu_end(const cpu_state &cpu);

#endif
