// The object file as loaded, for its debug file: the size and checksum that
// tie the two together are taken from the loaded bytes when a debug file lies
// beside the object file, so a program rebuilt during the run is not matched
// to its new debug file.
#ifndef W5VM_LOADED_OBJECT_H
#define W5VM_LOADED_OBJECT_H

#include "w5types.h"

#include <cstddef>

// Called by the loader with the object file's (unpacked) bytes and the path
// the program name found: records the path in loaded_object_path and, when a
// debug file lies beside it, the bytes' size and checksum.
void keep_loaded_object(const U1 *bytes, size_t size, const char *path);

// Size and checksum of the loaded bytes; false when they were not kept
// (reason set).
bool measure_loaded_object(U8 &size, U8 &checksum, const char *&reason);

// Forgets the loaded object.
void release_loaded_object();

#endif
