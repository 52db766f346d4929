// Finds, unpacks and reads the object file of the program.
#ifndef W5VM_LOAD_OBJECT_H
#define W5VM_LOAD_OBJECT_H

#include "w5types.h"

// Loads name + ".w5obj" (or its packed form, here or in the sandbox
// directory) into code and data memory. Returns 0 on success, 1 after
// printing the reason of a failure; memory already allocated stays in the
// globals for the caller's clean-up.
S2 load_object(const char *name);

#endif
