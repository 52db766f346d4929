// One build: compile what changed, then link or archive, then strip.
#ifndef KILN_MAKE_H
#define KILN_MAKE_H

#include "build-tool/build_run.h"
#include "w5types.h"

// Builds what parsed_line and comp describe; returns 0 on success, else 1.
S2 make(S2 force);

// The same with the settings of the options; returns 0, 1, or 128 plus the
// number of the signal that stopped the build.
int make_with(const build_settings &settings);

#endif
