// What the assembler makes of an open file: its diagnostics and symbols,
// and where each line the assembler counts stands in the text.
#ifndef W5LSP_ANALYSIS_H
#define W5LSP_ANALYSIS_H

#include "assembler/assemble.h"
#include "w5types.h"

#include <string>
#include <vector>

struct analysis {
    asm_result result;
    // Byte offset in the text of each line as the assembler counts them
    // (index: line - 1). It differs from the editor's lines where a line end
    // is LF CR, which the assembler takes as one, and where a line is longer
    // than the assembler's line buffer, which the assembler cuts.
    std::vector<size_t> line_starts;
};

// Assembles text as the file name (e.g. "prog.w5asm") would be; "$file"
// value lines read files from data_folder, none when it is empty.
void analyse(const std::string &text, const std::string &name, const std::string &data_folder, analysis &out);

// The byte offset of an assembler line and column (both from 1) in the text;
// line 0 is the start of the text, column 0 the start of its line.
size_t text_offset(const analysis &a, S8 line, S8 column);

// The assembler line (from 1) and column (from 1) of a byte offset.
void assembler_place(const analysis &a, size_t offset, S8 &line, S8 &column);

#endif
