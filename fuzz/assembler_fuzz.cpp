// Fuzz target: the text of an assembly source given to the assembler in
// memory, from the source pass to the object file and its debug file.
#include "assembler/assemble.h"
#include "fuzz/scratch_dir.h"

#include <cstdio>

namespace {
// Buffers far smaller than w5asm's defaults keep each input cheap; the
// "buffer full" paths are reached all the same.
constexpr S8 fuzz_buffer_size = 65536;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_scratch_dir();
    // A data file for "$data.bin" value lines.
    static const uint8_t bytes[] = "sixteen bytes...";
    write_scratch_file("data.bin", bytes, 16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static const std::string folder = scratch_path("");
    asm_input in;
    in.text = std::string_view(reinterpret_cast<const char *>(bytes), size);
    in.name = "input.w5asm";
    in.max_code_size = in.max_data_size = fuzz_buffer_size;
    in.read_data_file = asm_read_data_file;   // "$name" lines read from the scratch folder
    in.data_file_context = folder.c_str();
    in.keep_lines = true;
    const asm_result r = assemble_source(in);
    if (r.ok) {
        const std::vector<U1> object = asm_object_bytes(r);
        const std::vector<U1> debug = encode_debug_file(r.debug, object.size(), object_checksum(object.data(), object.size()));
        if (object.empty() || debug.empty()) __builtin_trap();
    }
    return 0;
}
