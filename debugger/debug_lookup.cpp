#include "debugger/debug_lookup.h"

#include "vm/source_map.h"

bool load_debug_info(debug_info &info)
{
    const debug_info *read = source_map_info();
    if (read == nullptr) return false;
    info = *read;
    return true;
}

bool load_source_lines(std::vector<std::string> &lines)
{
    lines.clear();
    for (S8 line = 1; const char *text = source_text(line); line++) lines.push_back(text);
    return !lines.empty();
}
