// The debug file (NAME.w5dbg) that w5asm writes beside NAME.w5obj: source
// lines of the instructions, labels and variables. The format is described in
// docs/debug-file.md. A debug file names the size and the checksum of its
// object file, so that one that does not belong to the object is refused.
#ifndef W5_DEBUG_FILE_H
#define W5_DEBUG_FILE_H

#include "w5types.h"

#include <string>
#include <vector>

// Version 2 adds the folder the source was assembled in and the source's
// size and checksum; version 1 files are still read.
constexpr U2 debug_file_version = 2;

struct debug_line { S8 position; S8 line; };               // an instruction's code position and source line
struct debug_label { std::string name; S8 position; S8 line; };
struct debug_variable { std::string name; U1 type; S8 count; S8 address; S8 line; };
struct debug_info {
    U2 version = debug_file_version;       // the layout read or to be written
    std::string source;                    // source file name as w5asm read it
    std::string source_folder;             // absolute folder w5asm ran in; "" in version 1
    U8 source_size = 0;                    // the source's bytes as w5asm read them (version 2)
    U8 source_checksum = 0;                // FNV-1a over them
    std::vector<debug_line> lines;         // sorted by position, one per instruction
    std::vector<debug_label> labels;
    std::vector<debug_variable> variables;
};

// The bytes of a debug file for info and the object it belongs to.
std::vector<U1> encode_debug_file(const debug_info &info, U8 object_size, U8 object_checksum);

// Checks the bytes of a debug file and decodes them into info; false with a
// one-line reason (no path, no line end) when they are truncated, corrupt, of
// another version or made for another object file.
bool decode_debug_file(const U1 *bytes, size_t size, U8 object_size, U8 object_checksum, debug_info &info,
                       std::string &reason);

// Writes the file through a temporary file beside it that is renamed over
// path, so that a reader never sees half a file; false (errno set) on failure.
bool write_debug_file(const std::string &path, const debug_info &info, U8 object_size, U8 object_checksum);

// The reason read_debug_file gives when there is no file at path: a program
// without debug information is no fault, so callers usually stay quiet then.
extern const char *const debug_file_missing;

// Reads and checks the file; false with a one-line reason (missing, truncated,
// corrupt, stale, not a regular file). Only a regular file is read (a FIFO or
// a device is not opened for long: the open does not wait).
bool read_debug_file(const std::string &path, U8 object_size, U8 object_checksum, debug_info &info, std::string &reason);

// True when path is a regular file that begins like a debug file (whatever
// its version or state), so that a tool may replace or remove it.
bool is_debug_file(const std::string &path);

// Reads a regular file of at most limit bytes; false with a one-line reason
// (missing, not a regular file, too large, can't read). Never waits for a
// FIFO or a device to open.
bool read_regular_file(const std::string &path, size_t limit, std::vector<U1> &bytes, std::string &reason);

// True when bytes are the source as w5asm read it: always for version 1
// files, which do not record it.
bool source_matches(const debug_info &info, const U1 *bytes, size_t size);

// The source line of the instruction at position, or nullptr.
const debug_line *line_at(const debug_info &info, S8 position);

#endif
