// Where the dependency records of a file lie below ".timest": the file's own
// path, with "..", "." and a leading "/" spelt out so that every record stays
// inside ".timest" and no two files share one.
#ifndef KILN_RECORD_PATH_H
#define KILN_RECORD_PATH_H

#include <string>

// ".timest/" + the encoded name + suffix.
std::string record_path(const std::string &name, const char *suffix);

// True when no directory on the way to a file below ".timest" (".timest"
// itself included) is a symbolic link; false after a message naming the link.
bool record_dirs_safe(const std::string &path);

// Creates the directories leading to a file, refusing links on the way;
// false after a message.
bool make_parent_dirs(const std::string &path);

#endif
