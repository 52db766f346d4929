// The listing that "-l" prints after a successful assembly: every source
// line with its number, and for instructions and labels the code position
// and the instruction's bytes; then the variables and the labels.
#ifndef W5ASM_LISTING_H
#define W5ASM_LISTING_H

#include "assembler/assemble.h"

#include <cstdio>

// Prints the listing of an assembly made with asm_input::keep_lines.
void print_listing(FILE *out, const asm_result &r);

#endif
