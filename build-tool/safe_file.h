// Files kilnmake keeps between runs (below ".timest", and the compilation
// database), written and read without following symbolic links: a link
// planted in a project (an unpacked archive can carry them) would otherwise
// make kilnmake write over the file it points to.
#ifndef KILN_SAFE_FILE_H
#define KILN_SAFE_FILE_H

#include <string>

// True, after a message naming it, when path is a symbolic link.
bool refuse_if_link(const std::string &path);

enum class read_state { read, missing, refused };

// Reads a whole file that is no link; refused after a message when it is one.
read_state read_no_follow(const std::string &path, std::string &text);

// Writes text to a new file beside path (created exclusively under a name
// of its own) and renames it onto path, so that path is replaced whole and
// never written through. A link at path is refused. False after a message.
bool write_replacing(const std::string &path, const std::string &text);

#endif
