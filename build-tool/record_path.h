// Where the dependency records of a file lie below ".timest": the file's own
// path, with "..", "." and a leading "/" spelt out so that every record stays
// inside ".timest" and no two files share one.
#ifndef KILN_RECORD_PATH_H
#define KILN_RECORD_PATH_H

#include <string>

// ".timest/" + the encoded name + suffix.
std::string record_path(const std::string &name, const char *suffix);

// Creates the directories leading to a file; false after a message.
bool make_parent_dirs(const std::string &path);

#endif
