// What the debugger's commands look at: the loaded program's code and data
// memory and, when there is some, the symbol layer over its debug information.
#ifndef W5DB_PROGRAM_VIEW_H
#define W5DB_PROGRAM_VIEW_H

#include "format/code.h"
#include "format/debug_symbols.h"
#include "w5types.h"

struct program_view {
    const U1 *code;                   // code memory, 8-byte arguments in host order
    S8 code_size;
    const U1 *code_starts;            // code_size flags: 1 where an instruction begins
    U1 *data;                         // data memory
    S8 data_size;
    S8 stacks_start;                  // where the CPUs' stack slices begin in data memory
    const debug_symbols *symbols;     // nullptr without debug information
};

inline bool is_instruction(const program_view &view, S8 position)
{
    return position >= 0 && position < view.code_size && view.code_starts[position] != 0;
}

// The position a return address came from: the call before it, else the address itself.
inline S8 call_site(const program_view &view, S8 return_position)
{
    S8 site = call_returning_to(view.code, view.code_starts, view.code_size, return_position);
    return site >= 0 ? site : return_position;
}

#endif
