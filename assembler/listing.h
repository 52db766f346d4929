// The listing that "-l" prints after a successful assembly: every source
// line with its number, and for instructions and labels the code position
// and the instruction's bytes; then the variables and the labels.
#ifndef W5ASM_LISTING_H
#define W5ASM_LISTING_H

#include "w5types.h"

#include <cstdio>
#include <string>
#include <vector>

extern bool listing_wanted;
// The source lines read, kept only when a listing is wanted.
extern std::vector<std::string> listing_lines;

// Keeps a line as read (after tab cleaning), without its line end.
void keep_listing_line(const U1 *line);

// Prints the listing from the tables and the code buffer (labels resolved).
void print_listing(FILE *out);

#endif
