// Compressing the object file with the bzip2 program.
#ifndef W5ASM_PACK_H
#define W5ASM_PACK_H

#include "w5types.h"

// Runs bzip2 -f on name.w5obj, started directly. Returns 0 when it ran and
// ended with status 0, else 1.
S2 pack_object(const char *name);

#endif
