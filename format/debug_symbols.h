// The symbol layer over a program's debug information: the labels by code
// position, the variables by data address and by name, the source line of a
// code position. Every tool that names positions and addresses asks it.
#ifndef W5_DEBUG_SYMBOLS_H
#define W5_DEBUG_SYMBOLS_H

#include "format/debug_file.h"
#include "w5types.h"

#include <string>
#include <vector>

struct debug_symbols {
    debug_info info;
    std::vector<size_t> labels_by_position;      // indices into info.labels, stably sorted by position
    std::vector<size_t> variables_by_address;    // indices into info.variables, stably sorted by address
    std::vector<S8> variables_reach;             // the highest end (address + size) of variables_by_address[0..i]
};

// The program a debug file is to describe: its code (with the flags of the
// positions where an instruction begins) and the size of its variables' data.
struct described_program {
    const U1 *code_starts;   // code_size flags
    S8 code_size;
    S8 data_size;
};

// True when info describes program: every line is at an instruction, every
// label at an instruction or the end of the code, every variable within the
// data. Otherwise false with a one-line reason. A debug file that matches its
// object's size and checksum passes; this guards against crafted ones.
bool debug_info_fits(const debug_info &info, const described_program &program, std::string &reason);

// The symbol layer over info (taken over).
debug_symbols make_debug_symbols(debug_info info);

// The label defined first at position, or nullptr.
const debug_label *label_at(const debug_symbols &symbols, S8 position);

// The label that position lies under: the one defined first at the highest
// label position at or before it, or nullptr.
const debug_label *label_containing(const debug_symbols &symbols, S8 position);

// The label named name (with or without its leading ':'), or nullptr.
const debug_label *find_label(const debug_symbols &symbols, const std::string &name);

// A label's name without the ':' that marks it in the source.
const char *bare_label_name(const debug_label &label);

// The variable named name (the first declared of that name), or nullptr.
const debug_variable *find_variable(const debug_symbols &symbols, const std::string &name);

// The variable whose first byte is at address (the first declared there), or
// nullptr: what an instruction's data argument names.
const debug_variable *variable_starting_at(const debug_symbols &symbols, S8 address);

// The variable whose bytes include address, or nullptr: what a byte of data
// memory belongs to.
const debug_variable *variable_containing(const debug_symbols &symbols, S8 address);

// Size in bytes of a variable's element, 1 for unknown types; of all its elements.
S8 element_size(const debug_variable &variable);
S8 variable_size(const debug_variable &variable);

// The source line of the instruction at position; 0 when unknown.
S8 source_line_of(const debug_symbols &symbols, S8 position);

#endif
