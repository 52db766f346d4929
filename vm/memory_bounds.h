// The access check of the bounds-checking build: an access must start inside
// one declared variable and be aligned to the size of its elements.
#ifndef W5VM_MEMORY_BOUNDS_H
#define W5VM_MEMORY_BOUNDS_H

#include "w5types.h"

#include <string>

// Builds the search table of memory_bounds from data_info; called once after
// the program is loaded, before any CPU runs.
void index_variables();

// Checks the access at start + offset_access against the variables, where
// start is the variable's address as the program gives it. Returns 0 when
// the access is allowed, 1 (reason printed) when it is not.
S2 memory_bounds(S8 start, S8 offset_access);

// The reason of this thread's last refusal, as printed but without the line end.
const char *bounds_refusal();

// For the report of this thread's last refusal, when the debug file names
// the variable that the program's address lies in: its name, size and
// offset and how the access leaves it ("'letters' is 208 bytes at 264;
// offset 1040 is past its end"). Empty otherwise.
std::string bounds_refusal_explanation();

#endif
