// Handle table of the file module and the checks every handle function shares.
#ifndef W5_FILE_TABLE_H
#define W5_FILE_TABLE_H

#include "file-sandbox.h"
#include "w5module.h"

#include <cstdio>

struct file_handle {
    FILE *stream;
    U1 name[file_name_max + 1];   // full path as opened
    U1 state;                     // 0 free, 1 open
};

extern file_handle *files;
extern S8 filemax;

// Forms of the stack-refusal line built from a function's name (the
// stack_line of its call): P "ERROR: name: ERROR: stack corrupt!",
// S "name: ERROR: stack corrupt!", N "name ERROR: stack corrupt!".
constexpr const char *FORM_P = "ERROR: %s: ERROR: stack corrupt!";
constexpr const char *FORM_S = W5_STACK_LINE;
constexpr const char *FORM_N = "%s ERROR: stack corrupt!";

// True (after printing the fatal line and failing the call) when nothing is
// on the stack.
bool stack_empty_at_entry(w5_call *call);

// The open handle, or null after printing why it cannot be used.
file_handle *open_handle(w5_call *call, S8 handle);

// Pops the handle (a refusal prints form P) and returns its open entry, or
// null after printing why the stack or the handle cannot be used.
file_handle *pop_open_handle(w5_call *call);

// Pops a 64-bit integer; a refusal prints the given form.
S8 pop_int(w5_call *call, const char *form);

// Pushes a result code; a refusal prints the given form.
void push_code(w5_call *call, S8 code, const char *form);

#endif
