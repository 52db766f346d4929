// Fuzz target: the text of a kilnmake makefile given to its parser.
#include "build-tool/makefile_data.h"
#include "build-tool/parser.h"
#include "fuzz/scratch_dir.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_scratch_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    write_scratch_file("kilnmake.txt", bytes, size);
    init_parser_state();
    static const std::string name = scratch_path("kilnmake.txt");
    parse_makefile(name.c_str());
    return 0;
}
