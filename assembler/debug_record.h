// The debug file of an assembled program: the source line of every
// instruction as it is assembled, and the file written from the tables after
// the object file.
#ifndef W5ASM_DEBUG_RECORD_H
#define W5ASM_DEBUG_RECORD_H

#include "format/debug_file.h"

// Filled as the program is assembled: the line table during the source pass,
// the rest by collect_debug_info.
extern debug_info assembled_debug_info;

// Notes the instruction that starts at position on the current line.
void note_instruction(S8 position);

// The source line of the instruction at position, 0 when there is none.
S8 line_of_instruction(S8 position);

// Completes assembled_debug_info from the tables after a successful assembly.
void collect_debug_info();

// Writes name.w5dbg for the object file name.w5obj just written. On failure
// prints a warning and removes an older name.w5dbg, which might otherwise
// pass for this object's.
void write_program_debug_file(const char *name);

// Removes name.w5dbg when it is a debug file: one from an earlier build may
// match an unchanged object file while its lines do not match the source.
void remove_program_debug_file(const char *name);

#endif
