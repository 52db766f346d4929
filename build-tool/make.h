// One build: compile what changed, then link or archive, then strip.
#ifndef KILN_MAKE_H
#define KILN_MAKE_H

#include "w5types.h"

// Builds what parsed_line and comp describe; returns 0 on success, else 1.
S2 make(S2 force);

#endif
