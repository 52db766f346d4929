#include "format/object_file.h"

#include "format/checksum.h"

U8 object_checksum(const U1 *bytes, U8 size)
{
    return fnv1a_add(fnv1a_start, bytes, size);
}
