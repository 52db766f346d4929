// Prints an object file as assembly source that assembles to the same bytes.
#ifndef W5DIS_SOURCE_WRITER_H
#define W5DIS_SOURCE_WRITER_H

#include "disassembler/object_file.h"
#include "format/debug_symbols.h"

#include <cstdio>

// Writes the source to out. With debug information (debug not null) the
// program's own names stand for variables and labels and byte variables that
// hold a string are written as one; with lines too, comments give the source
// file and lines. Returns false after printing a message to standard output
// when the code refers to a place that source cannot name.
bool write_source(const object_file &object, const debug_symbols *debug, bool lines, FILE *out);

#endif
