// Unpacking of packed object files with the bzip2 program.
#ifndef W5VM_UNPACK_OBJECT_H
#define W5VM_UNPACK_OBJECT_H

// Runs "bzip2 -d -k -f -- packed_path" as a child process (no shell) and waits
// for it. True when it ran and exited with status 0.
bool unpack_object(const char *packed_path);

#endif
