#include "vm/loaded_object.h"

#include "format/file_names.h"
#include "format/object_file.h"
#include "vm/state.h"

#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace {
bool kept = false;
object_bytes kept_bytes;
} // namespace

void keep_loaded_object(object_bytes &bytes, const char *path)
{
    release_loaded_object();
    std::snprintf(loaded_object_path, sizeof loaded_object_path, "%s", path);
    struct stat info;
    if (stat(debug_file_beside(path).c_str(), &info) != 0) return;
    kept_bytes.swap(bytes);
    kept = true;
}

bool measure_loaded_object(U8 &size, U8 &checksum, const char *&reason)
{
    if (!kept) {
        reason = "the object file could not be kept";
        return false;
    }
    size = kept_bytes.size();
    checksum = object_checksum(kept_bytes.data(), kept_bytes.size());
    return true;
}

void release_loaded_object()
{
    kept = false;
    object_bytes().swap(kept_bytes);
}
