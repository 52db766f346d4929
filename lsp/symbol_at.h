// The symbol, instruction or "*" that an offset in the text stands on.
#ifndef W5LSP_SYMBOL_AT_H
#define W5LSP_SYMBOL_AT_H

#include "lsp/analysis.h"

#include <cstddef>

enum target_kind { TARGET_NONE, TARGET_VARIABLE, TARGET_LABEL, TARGET_INSTRUCTION, TARGET_STAR };

struct target {
    target_kind kind = TARGET_NONE;
    S8 index = -1;   // in the result's variables, labels, instructions or stars
    S8 line = 0, column = 0, end_column = 0;   // the text it stands on
};

// What is at offset: a variable or label by its declaration, definition or
// use, a mnemonic, a "*"; kind TARGET_NONE for anything else.
target target_at(const analysis &a, size_t offset);

#endif
