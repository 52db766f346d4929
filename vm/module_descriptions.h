// What a module tells the VM about a function for compiled code: a machine
// operation (W5_MACHINE_OPERATION) or a direct call (W5_DIRECT0 to
// W5_DIRECT3), read from the library when a program binds the function.
#ifndef W5VM_MODULE_DESCRIPTIONS_H
#define W5VM_MODULE_DESCRIPTIONS_H

#include "w5types.h"

// How compiled code may call a bound function besides the service.
struct native_call {
    void *direct;  // with a direct kind: the C function
    U1 kind;       // native_call_none, a W5_OPERATION_, or direct_call_first + a form's number
};

constexpr U1 native_call_none = 0;
constexpr U1 direct_call_first = 16;
constexpr int direct_arguments_max = 3;
// Forms of 0 to 3 arguments and one result, each a double or an integer.
constexpr int direct_form_count = 30;

struct direct_form {
    int arguments;
    U1 integer_arguments;  // bit k: argument k, in push order, is an integer (else a double)
    bool integer_result;
};

direct_form direct_form_of(int number);
// The number of the form written as text ("dd>d"), or -1 for no form.
int direct_form_number(const char *text);

// The description of the function name, bound as bound, in the library
// opened as handle (file_name for messages): its machine operation, else its
// direct call, else none. A direct-call description that is malformed or
// belongs to another function is reported on standard error and ignored.
native_call described_native_call(void *handle, const char *file_name, const char *name, const void *bound);

#endif
