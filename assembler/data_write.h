// Stores into the data buffer, big-endian. Each writer returns 0, or 1 when
// the write is refused: p + count * width must stay below max_data_size and
// the element itself must lie inside the buffer.
#ifndef W5ASM_DATA_WRITE_H
#define W5ASM_DATA_WRITE_H

#include "w5types.h"

S2 write_data_byte(S8 p, S8 value, S8 count);
S2 write_data_word(S8 p, S8 value, S8 count);
S2 write_data_doubleword(S8 p, S8 value, S8 count);
S2 write_data_quadword(S8 p, S8 value, S8 count);
S2 write_data_double(S8 p, F8 value, S8 count);

// Integer element of the given element size (1, 2, 4 or 8) at p.
S2 write_data_int(S8 p, S8 value, S8 width, S8 count);

// Stores the characters after the first of arg and a zero byte at p.
S2 write_data_string(S8 p, const U1 *arg);

// Removes the first character of s in place.
void remove_first_char(U1 *s);

#endif
