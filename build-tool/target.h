// One makefile of a run, as the parser read it: the target it builds.
#ifndef KILN_TARGET_H
#define KILN_TARGET_H

#include "build-tool/makefile_data.h"

#include <string>

struct kiln_target {
    std::string makefile;
    makefile_data data;
    compilers tools;
};

// The target the parser has just read from makefile (parsed_line and comp).
kiln_target parsed_target(const std::string &makefile);

#endif
