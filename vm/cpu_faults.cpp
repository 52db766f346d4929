/*
 * Turns a cpu_fault code into the text of a CPU's end and passes it to cpu_fatal, or for a bounds
 * refusal to cpu_fail, naming the instruction by the byte at cpu.ep, which must still stand on it.
 */
#include "vm/cpu_faults.h"

#include "format/opcodes.h"
#include "vm/memory_bounds.h"
#include "vm/state.h"

#include <cstdio>

namespace {

const char *mnemonic_at(S8 position)
{
    return reinterpret_cast<const char *>(opcode[code[position]].op);
}

} // namespace

void cpu_fault_end(cpu_state &cpu, cpu_fault fault, S8 value)
{
    // The text outlives this buffer because cpu_fail copies it into cpu.fault.
    char message[160];
    long long number = static_cast<long long>(value);
    switch (fault) {
    case fault_end_of_code:
        // This message has no mnemonic, because cpu.ep holds no instruction here and mnemonic_at
        // would index code with it.
        std::snprintf(message, sizeof message, "FATAL ERROR: no instruction at code position %lli, end of code reached!",
                      static_cast<long long>(cpu.ep));
        break;
    case fault_data_address:
        std::snprintf(message, sizeof message, "FATAL ERROR: %s: address %lli outside of data memory!", mnemonic_at(cpu.ep),
                      number);
        break;
    case fault_division_by_zero:
        std::snprintf(message, sizeof message, "FATAL ERROR: %s: division by zero!", mnemonic_at(cpu.ep));
        break;
    case fault_stack_full: std::snprintf(message, sizeof message, "FATAL ERROR: stack pointer can't go below address 0!"); break;
    case fault_stack_empty: std::snprintf(message, sizeof message, "FATAL ERROR: stack pointer can't pop empty stack!"); break;
    case fault_jumpstack_full: std::snprintf(message, sizeof message, "ERROR: jumpstack full, no more jsr!"); break;
    case fault_jumpstack_empty: std::snprintf(message, sizeof message, "ERROR: jumpstack empty, no more rts!"); break;
    case fault_bad_target:
        std::snprintf(message, sizeof message, "FATAL ERROR: %s: no instruction at code address %lli!", mnemonic_at(cpu.ep),
                      number);
        break;
    // The bounds check has already printed its reason, so cpu_fail records it without the second
    // print that cpu_fatal would do.
    case fault_bounds: cpu_fail(cpu, bounds_refusal()); return;
    case fault_budget_spent: std::snprintf(message, sizeof message, "FATAL ERROR: instruction budget spent!"); break;
    }
    cpu_fatal(cpu, message);
}
