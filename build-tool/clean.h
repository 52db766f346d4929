// --clean: removes what the builds of the makefiles made.
#ifndef KILN_CLEAN_H
#define KILN_CLEAN_H

#include "build-tool/target.h"

#include <vector>

// Removes each target's objects, the records of its sources and the target
// (with the partial-link object of a library and the link record); 0, or 1
// when a file could not be removed. A dry run prints the names of the files
// it would remove.
int clean_build(const std::vector<kiln_target> &targets, bool dry_run);

#endif
