// Where a new file would take the place of a header the compiler found. A
// quoted include is searched for first in the directory of the including
// file, then in the include directories in order; a header found in include
// directory D under the name N is shadowed by a file N in the source's
// directory or in any include directory before D.
#ifndef KILN_HEADER_SHADOWS_H
#define KILN_HEADER_SHADOWS_H

#include <string>
#include <vector>

// The paths that must stay absent for header (as the dependency file names
// it) to remain the one the source's compile reads; dirs are the include
// directories in search order. Each way the header's path can be read as
// D/N counts, so that no shadow is missed.
std::vector<std::string> shadowing_paths(const std::string &header, const std::string &source,
                                         const std::vector<std::string> &dirs);

#endif
