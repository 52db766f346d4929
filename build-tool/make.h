// One run: compile what changed in every target, then link or archive each,
// then strip.
#ifndef KILN_MAKE_H
#define KILN_MAKE_H

#include "build-tool/build_run.h"

#include <vector>

// Builds the targets in the order given (a target named under objects of
// another first); returns 0 on success, 1 on failure, or 128 plus the
// number of the signal that stopped the build.
int make(const build_settings &settings, const std::vector<kiln_target> &targets);

#endif
