/*
 * Holds the single makefile state shared by the program and resets it for a new parse.
 */
#include "build-tool/makefile_data.h"

makefile_data parsed_line;
compilers comp;

S2 sources_line;
S2 includes_line;
S2 objects_line;

void init_parser_state()
{
    parsed_line = makefile_data{};
    // -1 marks an empty list, so the first item lands in slot 0.
    parsed_line.sources_ind = -1;
    parsed_line.includes_ind = -1;
    parsed_line.objects_ind = -1;
    comp = compilers{};
    sources_line = 0;
    includes_line = 0;
    objects_line = 0;
}
