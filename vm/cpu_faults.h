// The fatal ends of a CPU that its instructions cause, shared by the
// interpreter and the compiled code so that both print the same lines.
#ifndef W5VM_CPU_FAULTS_H
#define W5VM_CPU_FAULTS_H

#include "vm/cpu.h"
#include "w5types.h"

enum cpu_fault : U1 {
    fault_end_of_code,        // no instruction at cpu.ep: the end of the code
    fault_data_address,       // value: the address outside of data memory
    fault_division_by_zero,
    fault_stack_full,
    fault_stack_empty,
    fault_jumpstack_full,
    fault_jumpstack_empty,
    fault_bad_target,         // value: the code position that is no instruction
    fault_bounds,             // the bounds check has printed its reason
    fault_budget_spent,       // the fuzzing build's instruction budget
};

// Ends the CPU on the fault of the instruction at cpu.ep: prints the message
// with the mnemonic and value where it names them (see cpu_fatal).
void cpu_fault_end(cpu_state &cpu, cpu_fault fault, S8 value);

#endif
