// The makefile parser: fills parsed_line and comp.
#ifndef KILN_PARSER_H
#define KILN_PARSER_H

#include "w5types.h"

#include <string>

// Handles one line without its line end; returns 0, or 1 after a syntax message.
S2 parse_line(const std::string &line);

// Reads the whole makefile; returns 0, or 1 at the first faulty line.
S2 parse_makefile(const char *name);

#endif
