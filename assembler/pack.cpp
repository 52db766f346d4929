#include "assembler/pack.h"

#include "format/file_names.h"
#include "lib-func/child_process.h"

#include <cstdio>

S2 pack_object(const char *name)
{
    // A name that begins with "-" is passed as "./-..." so that bzip2 cannot
    // take it for an option.
    char file_name[520];
    std::snprintf(file_name, sizeof file_name, "%s%s", name[0] == '-' ? "./" : "", object_file_name(name).c_str());
    char program[] = "bzip2";
    char force[] = "-f";
    char *argv[] = {program, force, file_name, nullptr};
    return run_child(argv) ? 0 : 1;
}
