// Splitting a source line into arguments and reading numeric arguments.
#ifndef W5ASM_TOKENIZER_H
#define W5ASM_TOKENIZER_H

#include "w5types.h"

// Fills line_args and line_args_ind from line. Returns 0, or 1 after a message.
S2 split_args(const U1 *line);

// 1 when arg is a number, prepared in t_var for the conversions; else 0.
S2 check_number(const U1 *arg);

// The prepared number as an integer or as a double.
S8 get_temp_int();
F8 get_temp_double();

#endif
