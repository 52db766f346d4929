// The record of one command that kilnmake ran with --deps: the command line,
// the modification time of every file it read (source and headers, as the
// compiler named them) and wrote, and the files that must stay absent
// because they would shadow a header on the include path. The command is due
// again when the command line or any of these times differs, or one of the
// absent files has appeared.
#ifndef KILN_DEP_RECORD_H
#define KILN_DEP_RECORD_H

#include "build-tool/file_stamp.h"
#include "w5types.h"

#include <string>
#include <vector>

struct record_check {
    bool current;
    bool refused;     // the record is a symbolic link (after a message)
    std::string why;  // what is not current, for --explain
};

// Reads a record's text: current when it holds command and every file still
// is as recorded (inputs and absent files looked up through the cache).
bool record_text_current(const std::string &text, const std::string &command, stamp_cache &cache,
                         std::string &why);

record_check check_record(const std::string &path, const std::string &command, stamp_cache &cache);

// Writes the record after the command succeeded. An input that may have
// changed while the command ran is recorded as changed: one whose time
// differs from the time the cache holds from before the command, or one
// newer than started (file_clock_now() before the command ran). False after
// a message.
bool write_record(const std::string &path, const std::string &command, const std::vector<std::string> &inputs,
                  const std::vector<std::string> &absent, const std::vector<std::string> &outputs, S8 started,
                  const stamp_cache &before);

#endif
