// Lines of the data section: declarations and value lines.
#ifndef W5ASM_DATA_SECTION_H
#define W5ASM_DATA_SECTION_H

#include "w5types.h"

// Assembles one data line. Returns 0, or 1 after a message. list_line is set
// when the line was a value line of an open value list.
S2 assemble_data_line(const U1 *line, bool &list_line);

#endif
