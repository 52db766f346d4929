#include "fuzz/fuzzed_program.h"

#include "format/code.h"
#include "format/object_file.h"
#include "format/services.h"
#include "fuzz/scratch_dir.h"
#include "lib-func/data_info.h"
#include "vm/modules.h"
#include "vm/state.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char variable_text[] = "%lli\n\0text\0%.3lf\n\0";
static_assert(sizeof variable_text <= special_doubles_at);

// The bit patterns at special_doubles_at.
constexpr U8 special_doubles[special_double_count] = {
    0x0000000000000000, 0x8000000000000000,  // +0, -0
    0x7FF0000000000000, 0xFFF0000000000000,  // +infinity, -infinity
    0x7FF8000000000000, 0xFFF8000000000000,  // quiet NaNs
    0x7FF0000000000001, 0xFFF4000000000000,  // signaling NaNs
    0x0000000000000001, 0x8000000000000001,  // the smallest subnormals
    0x000FFFFFFFFFFFFF, 0x0010000000000000,  // the largest subnormal, the smallest normal
    0x7FEFFFFFFFFFFFFF, 0xFFEFFFFFFFFFFFFF,  // the largest magnitudes
    0x3FE0000000000000, 0xC004000000000000,  // 0.5, -2.5
    0x432FFFFFFFFFFFFF, 0x3FEFFFFFFFFFFFFF,  // 2^52 - 0.5, the double below 1
    0x40862E42FEFA39EF, 0xC0874385446D71C3,  // about 709.78 and -744.44: where exp overflows and underflows
};
static_assert(special_doubles_at + 8 * special_double_count <= fuzzed_variable_size);

// The math module's functions, bound in this order to the numbers 0 to 255
// again and again.
constexpr const char *math_functions[] = {
    "sqrtdouble", "fabsdouble", "floordouble", "ceildouble",
    "sindouble", "cosdouble", "tandouble", "asindouble", "acosdouble", "atandouble", "sinhdouble", "coshdouble",
    "tanhdouble", "expdouble", "logdouble", "log10double", "log2double",
    "atan2double", "powdouble", "fmoddouble",
    "ldexpdouble", "frexpdouble", "modfdouble", "int2double", "double2int", "string_to_double", "string_to_int",
    "double_rounded_string", "rand_init", "rand_int", "rand_int_max", "rand_double",
};
constexpr S8 rand_init_number = 28;
constexpr S8 math_functions_last = sizeof math_functions / sizeof math_functions[0] - 1;

const service *module_call()
{
    static const service *const call = find_service(OP_intr0, 3);
    return call;
}

// A fuzzed program runs on one CPU, where the data lock never waits. It
// leaves out the services that reach beyond its CPU or wait, and for
// repeatable runs those whose outcome differs from run to run; the harness
// serves module calls itself.
bool excluded_service(const service *called, bool repeatable)
{
    if (called == nullptr || called == module_call()) return false;
    if (!called->contained || (called->wait != WAIT_NONE && called->wait != WAIT_LOCK)) return true;
    return repeatable && !called->repeatable;
}

std::vector<U1> fuzzed_object_file(const uint8_t *code_bytes, size_t size)
{
    std::vector<U1> value(fuzzed_variable_size, 0);
    std::memcpy(value.data(), variable_text, sizeof variable_text);
    // A byte variable's values load as they are: the doubles in the host's order, as loads read them.
    std::memcpy(value.data() + special_doubles_at, special_doubles, sizeof special_doubles);
    const object_descriptor variable{BYTE, fuzzed_variable_size};
    return encode_object({code_bytes, static_cast<S8>(size), &variable, 1, value.data(), fuzzed_variable_size});
}

// Slot 0 as set_up_fuzzed_modules left it: the math module with every
// function number bound. Each program that calls module functions gets a
// copy, and the slot is emptied before each release, so the library is
// loaded once and stays: libFuzzer keeps the library's coverage counters,
// which unloading it would leave dangling. What binding prints is printed
// once, outside the runs that are compared.
struct module math_slot;

// The random numbers start from the same seed in every run, as in a fresh process.
void reseed_random_numbers()
{
    U1 stack[16] = {};
    U1 *top = stack + sizeof stack;
    U1 *sp = top - 8;
    const U8 seed = 5489;
    for (int byte = 0; byte < 8; byte++) sp[byte] = static_cast<U1>(seed >> (56 - 8 * byte));
    if (math_slot.func[rand_init_number](sp, top, stack, stack) != top) std::abort();
}

} // namespace

void set_up_fuzzed_modules()
{
    static const std::string library = std::string(W5_MODULE_DIR) + "/w5math.so";
    if (load_module(reinterpret_cast<const U1 *>(library.c_str()), 0) != 0) std::abort();
    for (S8 number = 0; number < module_funcs; number++)
        if (set_module_func(0, number, reinterpret_cast<const U1 *>(math_functions[number % (math_functions_last + 1)])) != 0)
            std::abort();
    math_slot = modules[0];
    modules[0] = module{};
    if (std::strcmp(math_functions[rand_init_number], "rand_init") != 0) std::abort();
}

const char *write_fuzzed_program(const uint8_t *code_bytes, size_t size)
{
    std::vector<U1> file = fuzzed_object_file(code_bytes, size);
    write_scratch_file("input.w5obj", file.data(), file.size());
    // Static, so the returned pointer outlives the call; the next call overwrites the same file.
    static const std::string name = scratch_path("input");
    return name.c_str();
}

bool prepare_fuzzed_run(bool repeatable)
{
    bool calls_modules = false;
    for (S8 i : code_walk(code, code_size)) {
        const service *called = service_at(code, i);
        if (excluded_service(called, repeatable)) return false;
        calls_modules = calls_modules || called == module_call();
    }
    if (calls_modules) {
        modules[0] = math_slot;
        share_data_memory_size_with_modules();
        reseed_random_numbers();
    }
    return true;
}

void finish_fuzzed_run()
{
    if (modules[0].lptr == math_slot.lptr) modules[0] = module{};
}
