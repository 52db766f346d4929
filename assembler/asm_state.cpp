/*
 * Gives the assembler's shared globals their storage and starting values; the table indexes and
 * line_args_ind start at -1, meaning nothing stored yet.
 */
#include "assembler/asm_state.h"

S8 max_code_size = default_buffer_size;
S8 max_data_size = default_buffer_size;
// Null until set; the writers index them directly.
U1 *code;
U1 *data;
S8 code_ind;
S8 data_ind;
S8 linenum = 1;

struct data_info data_info[max_data_info];
S8 data_info_ind = -1;
S8 data_info_line[max_data_info];
bool data_info_placed;
name_index<2 * max_data_info> data_names;

struct label labels[max_labels];
S8 label_ind = -1;
name_index<2 * max_labels> label_names;

U1 line_args[max_line_args][line_buffer_size];
S2 line_args_ind = -1;
struct t_var t_var;

U1 data_section;
U1 code_section;
S8 data_section_line;
S8 code_section_line;

U1 value_list_open;
S8 value_list_pos;
S8 value_list_start;
bool value_list_overrun;
