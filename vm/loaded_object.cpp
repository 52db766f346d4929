#include "vm/loaded_object.h"

#include "format/object_file.h"
#include "vm/source_map.h"
#include "vm/state.h"

#include <cstdio>
#include <sys/stat.h>

namespace {
bool kept = false;
U8 kept_size = 0;
U8 kept_checksum = 0;
} // namespace

void keep_loaded_object(const U1 *bytes, size_t size, const char *path)
{
    release_loaded_object();
    std::snprintf(loaded_object_path, sizeof loaded_object_path, "%s", path);
    struct stat info;
    if (stat(debug_file_path(path).c_str(), &info) != 0) return;
    kept_size = size;
    kept_checksum = object_checksum(bytes, size);
    kept = true;
}

bool measure_loaded_object(U8 &size, U8 &checksum, const char *&reason)
{
    if (!kept) {
        reason = "the object file could not be kept";
        return false;
    }
    size = kept_size;
    checksum = kept_checksum;
    return true;
}

void release_loaded_object()
{
    kept = false;
    kept_size = kept_checksum = 0;
}
