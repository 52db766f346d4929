// Helpers shared by the math modules: the export marker for callable
// functions and the error exits of a module function.
#ifndef W5_MATH_MODULE_SUPPORT_H
#define W5_MATH_MODULE_SUPPORT_H

#include "w5module.h"


// Prints "<name>: ERROR: stack corrupt!" and returns null.
U1 *stack_corrupt(const char *name);

// Prints line followed by a line end and returns null.
U1 *fail_with(const char *line);

#endif
