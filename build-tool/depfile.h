// The dependency file a compiler writes with -MMD: "object: source header ...",
// continued over lines with a backslash.
#ifndef KILN_DEPFILE_H
#define KILN_DEPFILE_H

#include <string>
#include <vector>

// The prerequisites the text names, in order, without the targets; escaped
// spaces, "#" and "$$" are read back as the names they stand for.
std::vector<std::string> parse_depfile(const std::string &text);

#endif
