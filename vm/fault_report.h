// The report of a CPU's fatal end on standard error, compiler style:
//   prog.w5asm:12: error: <message> (CPU n)
//       <the source line>
//   called from prog.w5asm:30 (label)
//   started by CPU 0 at prog.w5asm:7      (a CPU that the program started)
// Without debug information the first line names the object file and the
// code position, and the calls their code positions.
#ifndef W5VM_FAULT_REPORT_H
#define W5VM_FAULT_REPORT_H

#include "vm/cpu.h"

#include <string>

// Prints the report of cpu.fault at cpu.ep with cpu's return stack, as one write.
void report_fault(const cpu_state &cpu);

// The report's text (what report_fault writes).
std::string fault_report_text(const cpu_state &cpu);

// The position of the call instruction (jsr or jsra) that pushed the return
// position ret, or -1 when no call instruction ends there.
S8 call_site(S8 ret);

#endif
