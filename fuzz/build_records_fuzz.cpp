// Fuzz target: what kilnmake reads back between runs with --deps: a record
// of a command (as record_text_current reads it) and a compiler's dependency
// file, whose headers then give their shadowing paths.
#include "build-tool/dep_record.h"
#include "build-tool/depfile.h"
#include "build-tool/header_shadows.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(bytes), size);
    stamp_cache cache;
    std::string why;
    record_text_current(text, "cc -c -o a.o a.c", cache, why);
    for (const std::string &header : parse_depfile(text)) shadowing_paths(header, "src/a.c", {"include", "b/", "/"});
    return 0;
}
