// File names confined to the sandbox directory "w5vm" in the home directory.
#ifndef W5_FILE_SANDBOX_H
#define W5_FILE_SANDBOX_H

#include "w5types.h"

// Builds HOME + "/w5vm/" + name into path (room for file_name_max characters
// and the terminator). Returns false after printing why, when HOME is not
// set, a part is too long or the path contains "..".
bool get_sandbox_filename(U1 *path, const U1 *name);

// False after printing the refusal when path contains two consecutive dots.
bool check_file_access(const U1 *path);

#endif
