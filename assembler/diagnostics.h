// The passes' messages, recorded in the result of the assembly under way:
// the specified text of standard output, and diagnostics with their line and
// columns. The printing of both belongs to the front end.
#ifndef W5ASM_DIAGNOSTICS_H
#define W5ASM_DIAGNOSTICS_H

#include "assembler/assemble.h"
#include "w5types.h"

#include <cstdio>

// The result that the passes fill; set by assemble_source for its run.
extern asm_result *current_result;
// Whether output carries the colour sequences.
extern bool output_colour;

// Appends to the standard-output text of the result.
[[gnu::format(printf, 1, 2)]] void print_out(const char *format, ...);

// A warning or an error about a line, its columns not known. Warnings never
// make a line an error and never change the object file.
[[gnu::format(printf, 2, 3)]] void warn_at(S8 line, const char *format, ...);
[[gnu::format(printf, 2, 3)]] void error_at(S8 line, const char *format, ...);
// The same about argument k of the current line (its columns, when the line has it).
[[gnu::format(printf, 2, 3)]] void warn_arg(S2 k, const char *format, ...);
[[gnu::format(printf, 2, 3)]] void error_arg(S2 k, const char *format, ...);
// The same about the given columns of a line.
[[gnu::format(printf, 5, 6)]] void report_at(asm_severity severity, S8 line, S8 column, S8 end_column,
                                             const char *format, ...);

// The colour sequences of output; empty when output_colour is false.
const char *colour_red();
const char *colour_reset();

// True when the environment variable NO_COLOR is unset or empty.
bool colour_wanted();

// Prints "source:line: error: message" (or "warning:"; no ":line" for line 0).
void print_diagnostic(FILE *out, const std::string &source, const asm_diagnostic &d);

#endif
