// The object file as loaded, for its debug file: when a debug file lies
// beside the object file, the loaded bytes are kept, and the size and
// checksum that tie the two together are taken from them only when a
// diagnostic first needs the debug information (a run without one pays
// nothing); a program rebuilt during the run is not matched to its new
// debug file.
#ifndef W5VM_LOADED_OBJECT_H
#define W5VM_LOADED_OBJECT_H

#include "format/object_file.h"
#include "w5types.h"

#include <vector>

// Called by the loader with the object file's (unpacked) bytes and the path
// the program name found: records the path in loaded_object_path and, when a
// debug file lies beside it, takes the bytes over (bytes is left empty).
void keep_loaded_object(object_bytes &bytes, const char *path);

// Size and checksum of the kept bytes; false when they were not kept
// (reason set).
bool measure_loaded_object(U8 &size, U8 &checksum, const char *&reason);

// Forgets the loaded object.
void release_loaded_object();

#endif
