// The source positions of the loaded program, from the debug file that the
// assembler wrote beside its object file. Read once, on the first look-up
// from any thread, and read-only afterwards; without a usable debug file
// every look-up finds nothing and positions are named by their code position.
#ifndef W5VM_SOURCE_MAP_H
#define W5VM_SOURCE_MAP_H

#include "format/debug_symbols.h"
#include "w5types.h"

#include <string>

// Names the object file as loaded (NAME.w5obj or NAME.w5obj.bz2). Its debug
// file NAME.w5dbg beside it is read on the first look-up, and used when it
// belongs to the object file as loaded (vm/loaded_object.h); one that is
// there but unusable is then ignored with one warning line on standard
// error, a missing one silently.
void load_source_map(const std::string &object_path);

// Forgets the debug information (before another program is loaded).
void release_source_map();

// The object file's path as given to load_source_map.
const std::string &object_file_path();

// The symbol layer over the debug information as read and checked, or
// nullptr without a usable debug file.
const debug_symbols *source_map_symbols();

// Source line of the instruction at position, 0 when it is not known.
S8 source_line(S8 position);

// "prog.w5asm:12" when the line of the instruction at position is known,
// otherwise "code position 44".
std::string position_text(S8 position);

// Text of source line number line without its line end, or nullptr when the
// source file cannot be read or has no such line.
const char *source_text(S8 line);

// Name of the label at position (without the colon), or nullptr.
const char *label_at(S8 position);

// Name of the label that position lies under (the last label at or before it), or nullptr.
const char *label_before(S8 position);

// Name of the variable that begins at data address, or nullptr.
const char *variable_named_at(S8 address);

#endif
