// The output of one compile that runs beside others, kept until the compile
// ends so that outputs never interleave: in memory up to spool_memory bytes,
// past that in an unnamed temporary file, so that a compiler printing without
// end cannot make kilnmake grow without end.
#ifndef KILN_OUTPUT_SPOOL_H
#define KILN_OUTPUT_SPOOL_H

#include <cstddef>
#include <cstdio>
#include <string>

constexpr std::size_t spool_memory = 4 * 1024 * 1024;

struct output_spool {
    std::string held;
    int file = -1;  // the temporary file once the output passed spool_memory
};

// Adds output; past the memory limit it moves to the file. Should the file
// not be made, the output stays in memory after a message.
void spool_append(output_spool &spool, const char *data, std::size_t size);

// Writes everything kept to out and empties the spool.
void spool_write(output_spool &spool, FILE *out);

// Forgets what is kept.
void spool_release(output_spool &spool);

#endif
