// Lines of the code section: labels and instructions.
#ifndef W5ASM_CODE_SECTION_H
#define W5ASM_CODE_SECTION_H

#include "w5types.h"

// Assembles one code line. Returns 0, or 1 after a message.
S2 assemble_code_line(const U1 *line);

#endif
