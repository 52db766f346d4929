// Handle table of the file module and the checks every handle function shares.
#ifndef W5_FILE_TABLE_H
#define W5_FILE_TABLE_H

#include "w5module.h"

#include <cstdio>


constexpr int file_name_max = 255;

struct file_handle {
    FILE *stream;
    U1 name[file_name_max + 1];   // full path as opened
    U1 state;                     // 0 free, 1 open
};

extern file_handle *files;
extern S8 filemax;

// Forms of the stack-refusal line built from a function's name:
// P "ERROR: name: ERROR: stack corrupt!", S "name: ERROR: stack corrupt!",
// N "name ERROR: stack corrupt!".
enum stack_message_form : U1 { FORM_P, FORM_S, FORM_N };
void print_stack_corrupt(stack_message_form form, const char *name);

// True (after printing the fatal line) when nothing is on the stack.
bool stack_empty_at_entry(const char *name, const U1 *sp, const U1 *sp_top);

// The open handle, or null after printing why it cannot be used.
file_handle *open_handle(const char *name, S8 handle);

// Pops the handle (a refusal prints form P) and returns its open entry, or
// null after printing why the stack or the handle cannot be used.
file_handle *pop_open_handle(const char *name, U1 *&sp, U1 *sp_top);

// Pops a 64-bit integer through the module stack function.
U1 *pop_int(S8 &value, U1 *sp, U1 *sp_top);

// Pushes a result code; prints the refusal line in the given form when it does not fit.
U1 *push_code(S8 code, stack_message_form form, const char *name, U1 *sp, U1 *sp_bottom);

#endif
