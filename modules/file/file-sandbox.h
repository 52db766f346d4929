// File names confined to the sandbox directory "w5vm" in the home directory.
#ifndef W5_FILE_SANDBOX_H
#define W5_FILE_SANDBOX_H

#include "w5types.h"

#include <cstdio>

// The longest full path of a file, in characters.
constexpr int file_name_max = 255;

// Builds HOME + "/w5vm/" + name into path (room for file_name_max characters
// and the terminator). Returns false after printing why, when HOME is not
// set, empty or relative, a part is too long or the path contains "..".
bool get_sandbox_filename(U1 *path, const U1 *name);

// False after printing the refusal when path contains two consecutive dots.
bool check_file_access(const U1 *path);

// Opens name beneath the sandbox directory as fopen does with the mode given
// ("r", "w", "r+", "w+" or "a"), following no symbolic link on the way (the
// sandbox directory itself is taken as HOME names it). Null when the
// platform refuses; a refused link is reported on standard error.
FILE *open_in_sandbox(const U1 *name, const char *mode);

// True when the stream's file was opened for writing.
bool stream_writes(FILE *stream);

#endif
