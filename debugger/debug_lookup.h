// The debug file and the source text of the program being debugged.
#ifndef W5DB_DEBUG_LOOKUP_H
#define W5DB_DEBUG_LOOKUP_H

#include "format/debug_file.h"

#include <string>
#include <vector>

// Reads NAME.w5dbg beside the object file that the loader takes for name
// (NAME.w5obj here or in the sandbox's prog/ directory) and checks it against
// that object file. False with a one-line reason.
bool load_debug_info(const std::string &name, debug_info &info, std::string &reason);

// The lines of the source file the debug information names, found as named
// or beside the object file. False when it can't be read.
bool load_source_lines(const std::string &name, const debug_info &info, std::vector<std::string> &lines);

#endif
