// The debug information and the source text of the loaded program, for the
// commands that name variables, labels and lines.
#ifndef W5DB_DEBUG_LOOKUP_H
#define W5DB_DEBUG_LOOKUP_H

#include "format/debug_file.h"

#include <string>
#include <vector>

// Reads the debug file beside the object file the VM loaded, checked against
// that object file; false when there is none that fits (the VM has warned
// about one that is there but unusable).
bool load_debug_info(debug_info &info);

// The lines of the source file as the VM reads them; false when it can't be read.
bool load_source_lines(std::vector<std::string> &lines);

#endif
