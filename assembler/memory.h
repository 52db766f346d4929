// The code and data buffers.
#ifndef W5ASM_MEMORY_H
#define W5ASM_MEMORY_H

#include "w5types.h"

// Allocates both zero-filled buffers. Returns 0, or 1 after a message.
S2 alloc_memory();
void free_memory();

// Reserves the object file's header fields at the start of both buffers.
void reserve_headers();

#endif
