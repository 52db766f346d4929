// Lines of the data section: declarations and value lines.
#ifndef W5ASM_DATA_SECTION_H
#define W5ASM_DATA_SECTION_H

#include "w5types.h"

// Assembles one data line. Returns 0, or 1 after a message. list_line is set
// when the line was a value line of an open value list.
S2 assemble_data_line(const U1 *line, bool &list_line);

// Warns when the last declared variable got no value line, or its value list
// was not closed; called at each declaration and at the end of the source.
void check_last_variable();

#endif
