// The positional command line of w5asm.
#ifndef W5ASM_COMMAND_LINE_H
#define W5ASM_COMMAND_LINE_H

#include "w5types.h"

#include <string>
#include <vector>

struct asm_options {
    bool usage;       // print the usage text and end with status 1
    bool version;     // "--version" alone: print the version, status 0
    bool pack;        // compress the object file afterwards
    bool sizes;       // "-sizes" given with two values
    S8 code_size;
    S8 data_size;
    bool listing;     // "-l": print a listing after the assembly
    bool no_debug;    // "--no-debug": write no debug file
    bool no_warnings; // "-w": print no warnings
    bool quiet;       // "--quiet": standard output stays empty unless the assembly fails
    std::vector<std::string> ignored; // warnings about the arguments after the name that were not acted upon
};

// The options "-l", "--no-debug", "-w" and "--quiet" may stand anywhere after the name;
// the other arguments are read by their positions without them.
asm_options read_command_line(int argc, const char *const *argv);

// A decimal size: blanks, an optional sign, digits; the rest is ignored.
// The value is taken modulo 2 to the 32nd as a signed 32-bit number.
S8 read_size(const char *text);

void print_usage();
// The options beyond the usage text, on standard error.
void print_more_options();
void print_version();

#endif
