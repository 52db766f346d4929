// The programs of the fuzz targets that run fuzzed code: the input is the code
// section of an object file (instructions as the assembler writes them),
// wrapped in an object file with one byte variable.
#ifndef W5FUZZ_FUZZED_PROGRAM_H
#define W5FUZZ_FUZZED_PROGRAM_H

#include "w5types.h"

#include <cstddef>
#include <cstdint>

// Offsets in the variable (at data address 0): a format "%lli\n", a text, a
// format "%.3lf\n", then special_double_count doubles (as loads read them) from
// special_doubles_at on (zeros of both signs, infinities, quiet and
// signaling NaNs, subnormals, the extremes, values that round), then free
// bytes up to fuzzed_variable_size.
constexpr S8 special_doubles_at = 24;
constexpr S8 special_double_count = 20;
constexpr S8 fuzzed_variable_size = 256;

// Loads the math module and binds its functions for the programs that call
// module functions (see prepare_fuzzed_run); once, before the first input.
void set_up_fuzzed_modules();

// Writes the object file around the code bytes into the scratch directory;
// the name to load it by.
const char *write_fuzzed_program(const uint8_t *code_bytes, size_t size);

// Prepares the loaded program's run; false when it is not to run. It is not
// when it calls a service that waits or loads native code: loading, binding
// and releasing modules, sleeping, console input, starting and joining CPUs
// (a join sleeps between its looks at the other CPUs, so a loop of joins
// outlasts any budget). With repeatable set, also not when it calls one
// whose output differs from run to run: the clock, the stop-watch and the
// stack addresses. A program that calls module functions gets the math
// module in slot 0, with the numbers 0 to 255 bound to its functions of
// doubles, integers and strings in a fixed order (see fuzzed_program.cpp),
// repeated: the machine operations first, then those of one double, of two,
// and the rest, the random numbers last; their generator starts from the
// same seed in every run.
bool prepare_fuzzed_run(bool repeatable);

// Takes the math module out of its slot before vm_release, which would
// unload it; the next program that calls module functions gets it back.
void finish_fuzzed_run();

#endif
