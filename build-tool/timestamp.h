// Modification times of sources recorded under ".timest" between builds. A
// record changes only after its source compiled: a failed or stopped compile
// leaves the source due for the next run.
#ifndef KILN_TIMESTAMP_H
#define KILN_TIMESTAMP_H

#include "w5types.h"

#include <string>

// The time a check found, to be written once the source has compiled.
struct timestamp_record {
    std::string source;
    std::string ts_name;
    long mtime = 0;
    S8 seen = 0;           // the source's time to the nanosecond at the check
    bool pending = false;  // the record differs from the time
    bool created = false;  // the check created the record file empty
    std::string why;       // why the source is due, for --explain
};

// 0 when ".timest" exists or was created, 1 otherwise.
S2 check_timestamp_dir();

// Runs "mkdir .timest"; 1 after a message when that fails.
S2 make_timestamp_dir();

// 1 after a message when the name contains "../", else 0.
S2 check_filename(const std::string &source);

// 0 up to date, 1 compile, 2 no timestamp possible (compile), -1 error. A
// missing record file is created empty unless dry_run is set. The source is
// up to date when the record holds its time in seconds and the source is
// older, to the nanosecond, than the record file itself: an edit in the
// second the record was written is never missed. A record file or directory
// below ".timest" that is a symbolic link is an error.
S2 check_timestamp(const std::string &source, timestamp_record &record, bool dry_run = false);

// Writes a pending time into a new record file renamed into place; 0, or -1
// after a message. A source that changed since its check keeps its old
// record, so that it stays due.
S2 commit_timestamp(const timestamp_record &record);

// Undoes what the check did to the record: an empty file it created goes.
void abandon_timestamp(const timestamp_record &record);

#endif
