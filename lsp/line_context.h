// Where the cursor stands in the source: the section of a line and the
// argument under the cursor, for completion and signature help on lines
// still being typed.
#ifndef W5LSP_LINE_CONTEXT_H
#define W5LSP_LINE_CONTEXT_H

#include "lsp/document.h"

#include <string_view>
#include <vector>

enum section_kind { SECTION_NONE, SECTION_DATA, SECTION_CODE };

// The section that the directives before a line leave open (the data
// section first, as the assembler takes a line there when both are open).
section_kind section_at(const document &d, S8 line);

struct argument_span {
    size_t start, end;   // byte columns [start, end) in the line
};

// The arguments of a line: separated by blanks, tabs and commas, a quoted
// argument running to its closing quote.
std::vector<argument_span> argument_spans(std::string_view line);

// True for a comment line: one with "//" anywhere.
bool is_comment(std::string_view line);

#endif
