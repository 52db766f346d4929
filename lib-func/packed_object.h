// Packed object files (NAME.w5obj.bz2): the object file's bytes read from
// "bzip2 -dc" through a pipe, never unpacked to a file.
#ifndef W5_PACKED_OBJECT_H
#define W5_PACKED_OBJECT_H

#include "format/object_file.h"

#include <vector>

struct packed_read {
    bool unpacked;      // bzip2 started and did not fail
    stream_end end;     // how the unpacked stream ended (see read_object_stream)
};

// Reads the unpacked object file of the packed file at path into bytes,
// capped as read_object_stream caps it.
packed_read read_packed_object(const char *path, const object_limits &limits, object_bytes &bytes);

#endif
