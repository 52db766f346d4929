#include "lib-func/packed_object.h"

#include "lib-func/child_process.h"

packed_read read_packed_object(const char *path, const object_limits &limits, object_bytes &bytes)
{
    char program[] = "bzip2", to_stdout[] = "-dc", end_of_options[] = "--";
    // "--" keeps a path that begins with a dash from being read as an option.
    char *argv[] = {program, to_stdout, end_of_options, const_cast<char *>(path), nullptr};
    child_output child;
    if (!open_child_output(argv, child)) return {false, stream_end::short_read};
    stream_end end = read_object_stream(child.out, limits, bytes);
    bool unpacked = close_child_output(child);
    return {unpacked, end};
}
