// Fuzz target: the consumers of a decoded debug file. The input holds an
// object file and a debug file made to match it (fuzz/matched_debug_file.h).
// The VM loads the object and looks at every position as the fault report,
// the trace and the profile do (file and line, instruction text, the source
// line's text); w5dis writes the listing with source lines (-l).
#include "disassembler/object_file.h"
#include "disassembler/source_writer.h"
#include "format/debug_file.h"
#include "format/debug_symbols.h"
#include "format/file_names.h"
#include "fuzz/matched_debug_file.h"
#include "fuzz/scratch_dir.h"
#include "fuzz/vm_setup.h"
#include "vm/core.h"
#include "vm/instruction_text.h"
#include "vm/source_map.h"
#include "vm/state.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
FILE *listing = nullptr;

void look_at_every_position()
{
    for (S8 p = -1; p <= code_size + 1; p++) {
        std::string where = position_text(p);
        if (where.empty()) std::abort();
        if (is_instruction_start(p) && instruction_text(p).empty()) std::abort();
        S8 line = source_line(p);
        if (line > 0) source_text(line);
    }
}

void write_listing(const std::string &path)
{
    object_bytes bytes;
    object_file object;
    if (!read_file_bytes(path, bytes) || !parse_object(path, bytes, object)) return;
    debug_info info;
    std::string reason;
    if (!read_debug_file(debug_file_beside(path), bytes.size(), object_checksum(bytes.data(), bytes.size()), info, reason))
        return;
    const debug_symbols symbols = make_debug_symbols(std::move(info));
    write_source(object, &symbols, true, listing);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    set_up_fuzz_vm();
    if (chdir(scratch_path("").c_str()) != 0) std::abort();  // sources named without a folder are found
    listing = std::fopen("/dev/null", "w");
    quiet_standard_error();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    std::string rest;
    if (!write_matched_files("input", bytes, size, rest)) return 0;
    static const std::string name = scratch_path("input");
    if (vm_load(name.c_str()) == 0) look_at_every_position();
    vm_release();
    write_listing(name + ".w5obj");
    return 0;
}
