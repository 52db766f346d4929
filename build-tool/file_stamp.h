// Modification times to the nanosecond, for the exact dependency records.
#ifndef KILN_FILE_STAMP_H
#define KILN_FILE_STAMP_H

#include "w5types.h"

#include <string>
#include <unordered_map>

// A file's modification time in nanoseconds since the epoch, or missing_stamp.
constexpr S8 missing_stamp = -1;
S8 file_stamp(const std::string &path);

// The clock that stamps files, read coarsely: a file changed after this
// reading never carries an older time.
S8 file_clock_now();

// Stamps looked up once per run: headers are shared by many sources.
struct stamp_cache {
    std::unordered_map<std::string, S8> known;
};
S8 cached_stamp(stamp_cache &cache, const std::string &path);

#endif
