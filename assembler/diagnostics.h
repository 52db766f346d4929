// Messages beside the assembler's own ones: compiler-style warnings and
// errors on standard error that name the source file and a line, and the
// terminal colours of the messages on standard output.
#ifndef W5ASM_DIAGNOSTICS_H
#define W5ASM_DIAGNOSTICS_H

#include "w5types.h"

#include <cstdio>
#include <string>

// The source file as opened ("prog.w5asm"); the file part of every message.
extern std::string source_file_name;
// Off with "-w": warnings are not printed.
extern bool warnings_enabled;
// Where warnings and errors go: standard error, unless a harness says otherwise.
extern FILE *diagnostics_out;

// "file:line: warning: ..." on standard error. Warnings never make a line an
// error and never change the object file.
[[gnu::format(printf, 2, 3)]] void warn_at(S8 line, const char *format, ...);
// "file:line: error: ..." on standard error, beside a message on standard
// output that cannot name the line.
[[gnu::format(printf, 2, 3)]] void error_at(S8 line, const char *format, ...);

// The colour sequences of the messages on standard output; empty when the
// environment variable NO_COLOR is set to a non-empty value.
const char *colour_red();
const char *colour_reset();

#endif
