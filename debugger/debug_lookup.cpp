#include "debugger/debug_lookup.h"

#include "vm/source_map.h"
#include "vm/state.h"

namespace {
// NAME.w5dbg for the object file NAME.w5obj or NAME.w5obj.bz2.
std::string debug_file_beside(std::string path)
{
    for (const std::string suffix : {".bz2", ".w5obj"}) {
        if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            path.erase(path.size() - suffix.size());
    }
    return path + ".w5dbg";
}
} // namespace

bool load_debug_info(debug_info &info)
{
    std::string reason;
    return read_debug_file(debug_file_beside(loaded_object_path), loaded_object_size, loaded_object_checksum, info,
                           reason);
}

bool load_source_lines(std::vector<std::string> &lines)
{
    lines.clear();
    for (S8 line = 1; const char *text = source_text(line); line++) lines.push_back(text);
    return !lines.empty();
}
