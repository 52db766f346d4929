#include "assembler/asm_state.h"

#include <cstring>

const asm_input *current_input;
S8 max_code_size;
S8 max_data_size;
U1 *code;
U1 *data;
S8 code_ind;
S8 data_ind;
S8 linenum;

struct data_info data_info[max_data_info];
S8 data_info_ind;
bool data_info_placed;
bool data_info_counted;
name_index<2 * max_data_info> data_names;

struct label labels[max_labels];
S8 label_ind;
name_index<2 * max_labels> label_names;

U1 line_args[max_line_args][line_buffer_size];
S2 line_args_ind;
S8 line_arg_start[max_line_args];
S8 line_arg_end[max_line_args];
struct t_var t_var;

U1 data_section;
U1 code_section;
S8 data_section_line;
S8 code_section_line;

U1 value_list_open;
S8 value_list_pos;
S8 value_list_start;
bool value_list_overrun;

void reset_asm_state(const asm_input &in)
{
    current_input = &in;
    max_code_size = in.max_code_size;
    max_data_size = in.max_data_size;
    code = data = nullptr;
    code_ind = data_ind = 0;
    linenum = 1;
    data_info_ind = -1;
    data_info_placed = data_info_counted = false;
    std::memset(&data_names, 0, sizeof data_names);
    label_ind = -1;
    std::memset(&label_names, 0, sizeof label_names);
    line_args_ind = -1;
    std::memset(&t_var, 0, sizeof t_var);
    data_section = code_section = 0;
    data_section_line = code_section_line = 0;
    value_list_open = 0;
    value_list_pos = value_list_start = 0;
    value_list_overrun = false;
}
