#include "fuzz/fuzzed_program.h"

#include "format/code.h"
#include "format/object_file.h"
#include "format/services.h"
#include "fuzz/scratch_dir.h"
#include "lib-func/data_info.h"
#include "vm/state.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The variable of every fuzzed program: a format, a text and free bytes.
constexpr char variable_text[] = "%lli\n\0text\0%.3lf\n\0";
constexpr S8 variable_size = 256;

// A fuzzed program runs on one CPU, where the data lock never waits. It
// leaves out the services that reach beyond its CPU or wait, and for
// repeatable runs those whose outcome differs from run to run.
bool excluded_service(const service *called, bool repeatable)
{
    if (called == nullptr) return false;
    if (!called->contained || (called->wait != WAIT_NONE && called->wait != WAIT_LOCK)) return true;
    return repeatable && !called->repeatable;
}

std::vector<U1> fuzzed_object_file(const uint8_t *code_bytes, size_t size)
{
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
    static const std::string name = scratch_path("input");
    return name.c_str();
}

bool runs_without_waiting(bool repeatable)
{
    for (S8 i : code_walk(code, code_size))
        if (excluded_service(service_at(code, i), repeatable)) return false;
    return true;
}
