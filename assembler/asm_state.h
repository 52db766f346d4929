// State of the assembly under way: buffers, positions, the variable and
// label tables and the arguments of the current line. reset_asm_state gives
// every item its starting value before each assembly.
#ifndef W5ASM_STATE_H
#define W5ASM_STATE_H

#include "assembler/assemble.h"
#include "format/object_file.h"
#include "w5types.h"

#include <cstddef>
#include "lib-func/data_info.h"
#include "assembler/name_index.h"

// The object file's header and the data part's size field come first in the code and data buffers.
constexpr S8 code_header_size = object_header_size;
constexpr S8 data_header_size = object_data_size_width;

constexpr S8 max_data_info = 2048;
constexpr S8 max_labels = 4096;
constexpr S8 max_label_name = 62;

constexpr int line_buffer_size = 512;
constexpr int max_line_args = 64;

// Digit string types of t_var.
enum : U1 {
    DIGITS_INT = 7,
    DIGITS_WORD = 9,
    DIGITS_QUAD = 11,
    DIGITS_DOUBLE = 12,
};

struct label {
    U1 name[64];
    S8 pos;    // -1 while referenced but not yet defined
    S8 line;   // source line of the last definition, 0 while undefined
};

// The number last recognised by check_number.
struct t_var {
    U1 type;
    U1 digitstr[line_buffer_size];
    U1 digitstr_type;
    U1 base;
};

extern const asm_input *current_input;   // the options of the assembly under way
extern S8 max_code_size;
extern S8 max_data_size;
extern U1 *code;
extern U1 *data;
extern S8 code_ind;
extern S8 data_ind;
extern S8 linenum;

extern struct data_info data_info[max_data_info];
extern S8 data_info_ind;
extern bool data_info_placed;              // the last declared variable got its value line
extern bool data_info_counted;             // the last declared variable's count is "*": its value line sets the size
extern name_index<2 * max_data_info> data_names;

extern struct label labels[max_labels];
extern S8 label_ind;
extern name_index<2 * max_labels> label_names;

extern U1 line_args[max_line_args][line_buffer_size];
extern S2 line_args_ind;
// Where each argument stands in the line: offset of its first character and
// of the character after it.
extern S8 line_arg_start[max_line_args];
extern S8 line_arg_end[max_line_args];
extern struct t_var t_var;

extern U1 data_section;
extern U1 code_section;
extern S8 data_section_line;   // line of the last ".data" and ".code" directive
extern S8 code_section_line;

extern U1 value_list_open;
extern S8 value_list_pos;
extern S8 value_list_start;
extern bool value_list_overrun;   // the open list was reported as running past its variable

// Sets every item above to its value before the first line of in; buffers
// are allocated separately (memory.h).
void reset_asm_state(const asm_input &in);

// Position arithmetic on values from the source wraps instead of
// overflowing; the buffer writers refuse the negative positions that result.
inline S8 wrap_add(S8 a, S8 b)
{
    return static_cast<S8>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Line number for printf's %lli.
inline long long line_no() { return static_cast<long long>(linenum); }

#endif
