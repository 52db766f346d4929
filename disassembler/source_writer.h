// Prints an object file as assembly source that assembles to the same bytes.
#ifndef W5DIS_SOURCE_WRITER_H
#define W5DIS_SOURCE_WRITER_H

#include "disassembler/object_file.h"

#include <cstdio>

// Writes the source to out. Returns false after printing a message to standard
// output when the code refers to a place that source cannot name.
bool write_source(const object_file &object, FILE *out);

#endif
