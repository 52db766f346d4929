// Test support for the CPU's record where a CPU ends on a fault: a program
// runs in this process on the interpreter and compiled, and the fault
// observer keeps every register as it finds it.
#ifndef W5VM_JIT_RECORD_AT_FAULT_H
#define W5VM_JIT_RECORD_AT_FAULT_H

#include "tests/support/object_builder.h"
#include "w5types.h"

#include <string>

struct record_at_fault {
    bool seen = false;
    std::string message;
    S8 regi[256];
    F8 regd[256];
};

// Runs the program once, compiled (native) or interpreted.
record_at_fault run_keeping_record(const object_builder &b, bool native);

// Integer registers 1 to 9 and double registers 1 to 14, every host slot,
// with values of their own (from doubles, a variable of 14 doubles).
void fill_every_slot(object_builder &b, S8 doubles);

// Runs the program both ways and expects a fault with the same message and registers.
void expect_the_interpreters_record(const object_builder &b, const std::string &what);

#endif
