// Writing name.w5obj from the code buffer, the variable table and the data
// buffer.
#ifndef W5ASM_OBJECT_WRITER_H
#define W5ASM_OBJECT_WRITER_H

#include "w5types.h"

// Returns 0, or 1 after a message.
S2 write_object(const char *name);

#endif
