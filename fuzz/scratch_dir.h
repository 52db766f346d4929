// A private working directory for one fuzzing process: the programs under
// test read their input from files, so each input is written there first.
#ifndef W5FUZZ_SCRATCH_DIR_H
#define W5FUZZ_SCRATCH_DIR_H

#include <cstddef>
#include <cstdint>
#include <string>

// Creates a fresh temporary directory, removed again at exit, and points HOME
// at it, so that no lookup reaches the real home directory.
void make_scratch_dir();

// The path of name in the scratch directory.
std::string scratch_path(const char *name);

// Writes size bytes to name in the scratch directory, replacing it.
void write_scratch_file(const char *name, const uint8_t *bytes, size_t size);

#endif
