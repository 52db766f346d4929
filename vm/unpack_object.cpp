#include "vm/unpack_object.h"

#include "lib-func/child_process.h"

bool unpack_object(const char *packed_path)
{
    char program[] = "bzip2", decompress[] = "-d", keep[] = "-k", force[] = "-f", end_of_options[] = "--";
    // "--" keeps a path that begins with a dash from being read as an option.
    char *argv[] = {program, decompress, keep, force, end_of_options, const_cast<char *>(packed_path), nullptr};
    return run_child(argv);
}
