// Bounded access of services to data memory.
#ifndef W5VM_DATA_STRING_H
#define W5VM_DATA_STRING_H

#include "w5types.h"

// The zero-terminated string that starts at offset in data memory, or null
// when offset lies outside data memory or no terminator follows before its end.
const char *data_string(S8 offset);

// True when the length bytes from offset on lie inside data memory.
bool data_range_fits(S8 offset, S8 length);

#endif
