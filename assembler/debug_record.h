// The debug file beside an object file that w5asm wrote.
#ifndef W5ASM_DEBUG_RECORD_H
#define W5ASM_DEBUG_RECORD_H

#include "format/debug_file.h"

// Writes name.w5dbg for the object file name.w5obj of the given size and
// checksum. On failure prints a warning and removes an older name.w5dbg,
// which might otherwise pass for this object's.
void write_program_debug_file(const char *name, const debug_info &info, U8 object_size, U8 object_checksum);

// Removes name.w5dbg when it is a debug file: one from an earlier build may
// match an unchanged object file while its lines do not match the source.
void remove_program_debug_file(const char *name);

#endif
