// An instruction of code memory written as assembly source, with the names
// of variables and labels where the debug information knows them.
#ifndef W5VM_INSTRUCTION_TEXT_H
#define W5VM_INSTRUCTION_TEXT_H

#include "w5types.h"

#include <string>

// "divi, 1, 2, 3", "load, counter, 0, 4", "jsr, :print"; the instruction
// must begin at position.
std::string instruction_text(S8 position);

#endif
