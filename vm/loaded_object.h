// The object file as loaded, kept open for its debug file: the size and
// checksum that tie the two together are measured only when a diagnostic
// first needs the debug information, so a run without one pays nothing.
#ifndef W5VM_LOADED_OBJECT_H
#define W5VM_LOADED_OBJECT_H

#include "w5types.h"

#include <cstdio>

// Called by the loader with the open object file (the unpacked one if it
// was packed) and the path the program name found: records the path in
// loaded_object_path and, when a debug file lies beside it, keeps the file.
void keep_loaded_object(FILE *file, const char *path);

// Size and checksum of the kept file's bytes; false when no file is kept or
// it has changed since it was loaded (reason set).
bool measure_loaded_object(U8 &size, U8 &checksum, const char *&reason);

// Closes the kept file.
void release_loaded_object();

#endif
