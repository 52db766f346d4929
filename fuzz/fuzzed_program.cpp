/*
 * Wraps fuzzed bytes as the code section of an object file, then judges the program once it is
 * loaded. The judging reads the VM's global code, code_starts and code_size, so a successful load
 * must come between the two steps.
 */
#include "fuzz/fuzzed_program.h"

#include "format/object_file.h"
#include "fuzz/scratch_dir.h"
#include "format/opcodes.h"
#include "lib-func/data_info.h"
#include "vm/state.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The variable of every fuzzed program: a format, a text and free bytes.
constexpr char variable_text[] = "%lli\n\0text\0%.3lf\n\0";
constexpr S8 variable_size = 256;

bool excluded_service(U1 op, U1 function, bool repeatable)
{
    if (op == OP_intr0) {
        if (function <= 3 || (function >= 8 && function <= 11)) return true;
        return repeatable && (function == 14 || (function >= 17 && function <= 19) || function == 24 || function == 25);
    }
    return op == OP_intr1 && function <= 1;
}

std::vector<U1> fuzzed_object_file(const uint8_t *code_bytes, size_t size)
{
    // The texts start at offsets 0, 6 and 11; the bytes after them stay zero.
    std::vector<U1> value(variable_size, 0);
    std::memcpy(value.data(), variable_text, sizeof variable_text);
    const object_descriptor variable{BYTE, variable_size};
    return encode_object({code_bytes, static_cast<S8>(size), &variable, 1, value.data(), variable_size});
}

} // namespace

const char *write_fuzzed_program(const uint8_t *code_bytes, size_t size)
{
    std::vector<U1> file = fuzzed_object_file(code_bytes, size);
    write_scratch_file("input.w5obj", file.data(), file.size());
    // Static, so the returned pointer outlives the call; the next call overwrites the same file.
    static const std::string name = scratch_path("input");
    return name.c_str();
}

bool runs_without_waiting(bool repeatable)
{
    // Only instruction starts count, so an argument byte equal to OP_intr0 is not taken for a
    // call; a call that is never reached still excludes the program.
    for (S8 i = object_code_start; i < code_size; i++)
        if (code_starts[i] && excluded_service(code[i], code[i + 1], repeatable)) return false;
    return true;
}
