// Modification times to the nanosecond, for the exact dependency records.
#ifndef KILN_FILE_STAMP_H
#define KILN_FILE_STAMP_H

#include "w5types.h"

#include <string>
#include <unordered_map>

// A file's modification time in nanoseconds since the epoch, or missing_stamp.
constexpr S8 missing_stamp = -1;
S8 file_stamp(const std::string &path);

// The clock that stamps files: a file changed before this reading carries an
// older time (one changed just after may carry an older time as well, as
// file times come from a clock that lags by up to a tick).
S8 file_clock_now();

// Stamps looked up once per run: headers are shared by many sources.
struct stamp_cache {
    std::unordered_map<std::string, S8> known;
};
S8 cached_stamp(stamp_cache &cache, const std::string &path);

// The stamp looked up before, or missing_stamp when the file was not looked up.
S8 earlier_stamp(const stamp_cache &cache, const std::string &path);

#endif
