// One build: compile what changed, then link or archive, then strip.
#ifndef KILN_MAKE_H
#define KILN_MAKE_H

#include "build-tool/build_run.h"

// Builds what parsed_line and comp describe; returns 0 on success, 1 on
// failure, or 128 plus the number of the signal that stopped the build.
int make(const build_settings &settings);

#endif
