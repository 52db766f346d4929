// Interrupt calls for the service tests, on top of the VM's test programs.
#ifndef W5_TEST_VM_SERVICES_H
#define W5_TEST_VM_SERVICES_H

#include "format/opcodes.h"
#include "tests/support/vm_program.h"

inline void int0(object_builder &b, U1 n, U1 a = 0, U1 x = 0, U1 y = 0) { b.op(OP_intr0, {n, a, x, y}); }
inline void int1(object_builder &b, U1 n, U1 a = 0) { b.op(OP_intr1, {n, a, 0, 0}); }

#endif
