// The one mapping of VM registers to host registers that a compiled image
// uses everywhere: the most-used integer and double registers live in host
// registers, the others stay in the CPU's register files.
#ifndef W5VM_JIT_REGISTER_MAP_H
#define W5VM_JIT_REGISTER_MAP_H

#include "vm/jit/code_index.h"
#include "w5types.h"

constexpr S2 in_memory = -1;
constexpr S2 host_int_slots = 9;      // host registers free for integer VM registers
constexpr S2 host_double_slots = 14;  // host registers free for double VM registers

struct register_map {
    S2 int_slot[256];     // host slot of each integer VM register, or in_memory
    S2 double_slot[256];  // host slot of each double VM register, or in_memory
    S2 int_used;          // slots given out: 0 .. int_used - 1
    S2 double_used;
    bool int_zero[256];   // never written by an instruction nor named by a service: always 0
    bool double_zero[256];  // the same for a double register: always 0.0
    U8 work;              // steps the choice took: linear in the code size
};

// Chooses the mapping for the instructions on the chain of lengths from
// position 16 to size, numbered by index. A register's weight is the sum over its operand uses
// of the estimated runs of the instruction, a written operand and an
// address register of a data access counting twice (from memory each costs
// a host instruction of its own). The runs are estimated per subroutine (one
// from the code start, one from each jsr target, one after an rts that no
// jump of the subroutine before it goes beyond): a subroutine runs once on
// its own and once per run of each jsr that names it, passed along the
// calls in at most eight rounds, so that a recursion grows hot up to a
// bound; inside it an instruction runs 16 times per loop around it (a
// backward jump over it), or k times for an inclsijmpi whose limit only a
// load of a constant k below 16 writes. The heaviest registers get the
// slots, equal weights the lower number. An integer register that nothing
// writes (every CPU starts with zeros) is always 0 and gets no slot; a
// double register that nothing writes gets no slot either and is always
// 0.0. Linear in the code size.
register_map choose_registers(const U1 *code, S8 size, const code_index &index);

#endif
