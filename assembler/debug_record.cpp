#include "assembler/debug_record.h"

#include "format/file_names.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

void write_program_debug_file(const char *name, const debug_info &info, U8 object_size, U8 object_checksum)
{
    std::string path = debug_file_name(name);
    // The folder the source name is relative to, so that readers elsewhere find this source and no other.
    debug_info recorded = info;
    char folder[4096];
    if (getcwd(folder, sizeof folder) != nullptr) recorded.source_folder = folder;
    if (write_debug_file(path, recorded, object_size, object_checksum)) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: warning: can't write the debug file: %s\n", path.c_str(), std::strerror(errno));
    remove_program_debug_file(name);
}

void remove_program_debug_file(const char *name)
{
    std::string path = debug_file_name(name);
    if (is_debug_file(path)) std::remove(path.c_str());
}
