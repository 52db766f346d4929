// Writing name.w5obj from the result of an assembly.
#ifndef W5ASM_OBJECT_WRITER_H
#define W5ASM_OBJECT_WRITER_H

#include "assembler/assemble.h"
#include "format/object_file.h"

#include <cstdio>

// Writes the object file of a successful assembly and prints the size report
// to out. Returns 0 with the size and checksum of the file in written, or 1
// after a message.
S2 write_object(FILE *out, const char *name, const asm_result &r, object_written &written);

#endif
