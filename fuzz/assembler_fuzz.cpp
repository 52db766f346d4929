// Fuzz target: the text of an assembly source file given to the assembler's
// passes, from the source pass to the object file and its debug file.
#include "assembler/asm_state.h"
#include "assembler/debug_record.h"
#include "assembler/diagnostics.h"
#include "assembler/labels.h"
#include "assembler/memory.h"
#include "assembler/object_writer.h"
#include "assembler/source_file.h"
#include "fuzz/scratch_dir.h"

#include <cstdio>
#include <cstring>

namespace {
// Buffers far smaller than w5asm's defaults keep each input cheap; the
// "buffer full" paths are reached all the same.
constexpr S8 fuzz_buffer_size = 65536;

void reset_assembler()
{
    linenum = 1;
    data_info_ind = -1;
    label_ind = -1;
    std::memset(&data_names, 0, sizeof data_names);
    std::memset(&label_names, 0, sizeof label_names);
    line_args_ind = -1;
    std::memset(&t_var, 0, sizeof t_var);
    data_section = code_section = 0;
    value_list_open = 0;
    value_list_pos = value_list_start = 0;
    value_list_overrun = false;
    data_info_placed = false;
    data_section_line = code_section_line = 0;
    assembled_debug_info = debug_info{};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_scratch_dir();
    max_code_size = max_data_size = fuzz_buffer_size;
    // Warnings are made and formatted, but kept out of the fuzzer's log.
    diagnostics_out = std::fopen("/dev/null", "w");
    if (diagnostics_out == nullptr) diagnostics_out = stderr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    write_scratch_file("input.w5asm", bytes, size);
    reset_assembler();
    if (alloc_memory()) return 0;
    reserve_headers();
    static const std::string path = scratch_path("input");
    std::string name = path;   // assemble_file may cut the name in place
    if (assemble_file(reinterpret_cast<U1 *>(name.data())) == 0 && write_code_labels() == 0 &&
        write_object(path.c_str()) == 0)
        write_program_debug_file(path.c_str());
    free_memory();
    return 0;
}
