// The source pass: reading the source text line by line and dispatching
// each line to its section.
#ifndef W5ASM_SOURCE_FILE_H
#define W5ASM_SOURCE_FILE_H

#include "w5types.h"

#include <string_view>

// Assembles every line of text, then checks the last variable and the
// sections. Returns 0 when every line was accepted, else 1.
S2 assemble_text(std::string_view text);

// Handles one line after tab and trailing-comma cleaning. Returns 0 or 1.
S2 assemble_line(const U1 *line);

#endif
