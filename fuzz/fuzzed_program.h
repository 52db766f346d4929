// The programs of the fuzz targets that run fuzzed code: the input is the code
// section of an object file (instructions as the assembler writes them),
// wrapped in an object file with one byte variable.
#ifndef W5FUZZ_FUZZED_PROGRAM_H
#define W5FUZZ_FUZZED_PROGRAM_H

#include "w5types.h"

#include <cstddef>
#include <cstdint>

// Writes the object file around the code bytes into the scratch directory;
// the name to load it by.
const char *write_fuzzed_program(const uint8_t *code_bytes, size_t size);

// True when the loaded program calls no service that waits or loads native
// code: modules, sleeping, console input, starting and joining CPUs (a join
// sleeps between its looks at the other CPUs, so a loop of joins outlasts any
// budget). With repeatable set, also none whose output differs from run to
// run: the clock, the stop-watch and the stack addresses.
bool runs_without_waiting(bool repeatable);

#endif
