// The w5vm command line, scanned left to right.
#ifndef W5VM_COMMAND_LINE_H
#define W5VM_COMMAND_LINE_H

#include "w5types.h"

// A decimal number: optional sign, then digits; the rest is ignored. Without
// leading digits 0; values beyond the S8 range saturate.
S8 parse_decimal(const char *text);

// Acts on every argument from argv[1] on: options, modules, program
// arguments. Returns -1 to go on, or the exit status after an error, the
// usage text or the version line ("--version" as the only argument).
int scan_arguments(int argc, char **argv);

#endif
