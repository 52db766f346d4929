#include "vm/loaded_object.h"

#include "format/checksum.h"
#include "vm/source_map.h"
#include "vm/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int kept_fd = -1;
struct stat kept_info;

bool same_file_state(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

void keep_loaded_object(FILE *file, const char *path)
{
    release_loaded_object();
    std::snprintf(loaded_object_path, sizeof loaded_object_path, "%s", path);
    struct stat info;
    if (stat(debug_file_path(path).c_str(), &info) != 0) return;
    // A packed file's unpacked copy is removed after loading; the kept
    // descriptor still reads it.
    if (fstat(fileno(file), &kept_info) != 0 || !S_ISREG(kept_info.st_mode)) return;
    kept_fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
}

bool measure_loaded_object(U8 &size, U8 &checksum, const char *&reason)
{
    struct stat now;
    if (kept_fd < 0 || fstat(kept_fd, &now) != 0) {
        reason = "the object file could not be kept";
        return false;
    }
    if (!same_file_state(now, kept_info)) {
        reason = "the object file changed since it was loaded";
        return false;
    }
    U1 buffer[65536];
    U8 hash = fnv1a_start;
    U8 total = 0;
    ssize_t n;
    while ((n = pread(kept_fd, buffer, sizeof buffer, static_cast<off_t>(total))) > 0) {
        hash = fnv1a_add(hash, buffer, static_cast<size_t>(n));
        total += static_cast<U8>(n);
    }
    if (n < 0) {
        reason = "the object file could not be read again";
        return false;
    }
    size = total;
    checksum = hash;
    return true;
}

void release_loaded_object()
{
    if (kept_fd >= 0) close(kept_fd);
    kept_fd = -1;
}
