// Block lines: "[...]" giving the target type, build type and name.
#ifndef KILN_BLOCK_LINE_H
#define KILN_BLOCK_LINE_H

#include "w5types.h"

#include <string>

// Handles a line that contains '['; returns 0, or 1 after a syntax message.
S2 parse_block_line(const std::string &line, S8 open);

#endif
