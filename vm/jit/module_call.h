// intr0 3, the call of a module function, in compiled code without the
// service where the bound function's description allows it: a machine
// operation on the top of the stack, or a direct call of its C function.
#ifndef W5VM_JIT_MODULE_CALL_H
#define W5VM_JIT_MODULE_CALL_H

#include "vm/jit/emitter.h"

namespace jit {

// Where the code of module_call leaves: to the service call, or past it.
struct module_call_exits {
    forward_branch to_service[8];
    int services = 0;
    forward_branch done[2];
    int dones = 0;
};

// The call with the slot in register a and the function number in b: the
// bound function's machine operation or direct call when it has one and the
// stack holds its arguments (and room for its result); every other case
// (an unknown slot or number, no description, too little stack) goes to the
// service, so its results and errors are the function's own.
// All its ways leave one state of the host registers and the record
// (emitter.h), which the service's way meets after the call.
void module_call(compilation &c, S8 position, U1 a, U1 b, module_call_exits &exits);

// The direct calls' adapters, one per form, and their tables, once a
// module_call used them; the steps taken, for the compile cost.
U8 emit_direct_adapters(compilation &c);

} // namespace jit

#endif
