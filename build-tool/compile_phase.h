// Deciding which sources to compile and compiling them.
#ifndef KILN_COMPILE_PHASE_H
#define KILN_COMPILE_PHASE_H

#include "build-tool/build_run.h"

#include <cstddef>

// Checks every source in makefile order and adds those that are due to
// run.due; with compile_each each is compiled right after its check. False
// when a check stopped the build at once.
bool check_sources(build_run &run, bool compile_each);

// Compiles run.due from the index on, as many at once as the settings allow,
// and waits for them. A stop signal or, when strict, a failure starts no
// further compile.
void compile_due(build_run &run, std::size_t from);

// Writes the records of the headers that forced later sources, once all of
// them compiled.
void commit_header_stamps(build_run &run);

#endif
