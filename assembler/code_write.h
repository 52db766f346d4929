// Stores into and reads from the code buffer; 8-byte values are big-endian.
#ifndef W5ASM_CODE_WRITE_H
#define W5ASM_CODE_WRITE_H

#include "w5types.h"

void write_code_byte(S8 pos, S8 value);
void write_code_quadword(S8 pos, S8 value);
S8 read_code_quadword(S8 pos);

#endif
