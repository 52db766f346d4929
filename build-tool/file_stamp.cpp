/*
 * Reads file times and the system clock as nanosecond counts on one scale, so that callers can
 * compare them directly, and remembers looked-up stamps in a cache the caller owns.
 */
#include "build-tool/file_stamp.h"

#include <ctime>
#include <sys/stat.h>

namespace {
S8 nanoseconds(const timespec &t)
{
    return static_cast<S8>(t.tv_sec) * 1000000000 + static_cast<S8>(t.tv_nsec);
}
} // namespace

S8 file_stamp(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return missing_stamp;
    return nanoseconds(st.st_mtim);
}

S8 file_clock_now()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

S8 cached_stamp(stamp_cache &cache, const std::string &path)
{
    auto found = cache.known.find(path);
    if (found != cache.known.end()) return found->second;
    S8 stamp = file_stamp(path);
    // A missing file is remembered too, so one created later still reads as missing_stamp through
    // this cache.
    cache.known.emplace(path, stamp);
    return stamp;
}

S8 earlier_stamp(const stamp_cache &cache, const std::string &path)
{
    auto found = cache.known.find(path);
    return found == cache.known.end() ? missing_stamp : found->second;
}
