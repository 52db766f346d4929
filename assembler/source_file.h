// The source pass: reading the source file line by line and dispatching
// each line to its section.
#ifndef W5ASM_SOURCE_FILE_H
#define W5ASM_SOURCE_FILE_H

#include "w5types.h"

// Assembles name.w5asm; name may carry the extension, which is cut off in
// place. Returns 0 when every line was accepted, else 1.
S2 assemble_file(U1 *name);

// Handles one line after tab and trailing-comma cleaning. Returns 0 or 1.
S2 assemble_line(const U1 *line);

#endif
