// Fuzz target: the functions of the five modules called on fuzzed stacks and
// data memory. The first two bytes choose a module and one of its
// functions, the next data_bytes bytes are data memory and the rest is the
// calling CPU's stack, topmost byte first, as a program would have pushed
// it. Data memory is a heap block of exactly its size, so that any read or
// write beyond it is caught; a function must end such an access with its
// range message instead. The returned stack pointer must lie in the stack.
// Left out: set_env (every new name grows the environment for good). The
// modules keep their tables and objects from one input to the next, as they
// do while a program runs, so what they hold at exit is no leak.
#include "fuzz/scratch_dir.h"
#include "w5module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t data_bytes = 256;
constexpr size_t stack_bytes = 256;

struct module_functions {
    const char *library;
    std::vector<const char *> names;
    void *handle;
    std::vector<w5_module_func> functions;
};

module_functions modules[] = {
    {"w5math.so",
     {"acosdouble", "powdouble", "ldexpdouble", "frexpdouble", "modfdouble", "int2double", "double2int",
      "string_to_int", "string_to_double", "rand_init", "rand_int", "rand_int_max", "rand_double",
      "double_rounded_string", "logdouble"},
     nullptr, {}},
    {"w5mathfp.so",
     {"sqrtdouble", "divdouble", "subdouble", "muldouble", "double2fp", "fp2double", "string_to_int", "rand_double"},
     nullptr, {}},
    {"w5file.so",
     {"file_init_state", "free_mem", "file_open", "file_close", "file_seek", "file_put_int16", "file_get_int64",
      "file_put_double", "file_get_double", "file_putc", "file_getc", "file_put_string", "file_get_string",
      "file_read_array", "file_write_array"},
     nullptr, {}},
    {"w5string.so",
     {"string_len", "string_copy", "string_cat", "string_compare", "string_search", "string_regex",
      "string_int64_to_string", "string_double_to_string", "string_byte_to_hexstring", "string_bytenum_to_string",
      "string_left", "string_right", "string_mid", "string_to_string", "string_string_to_array",
      "string_array_to_string", "stringmem_to_string", "stringmem_search_string", "get_env"},
     nullptr, {}},
    {"w5memobj.so",
     {"init_mem", "free_mem", "alloc_obj_mem", "free_obj_mem", "save_obj_mem", "load_obj_mem",
      "load_string_obj_mem"},
     nullptr, {}},
};
constexpr size_t modules_last = sizeof modules / sizeof modules[0] - 1;

void remove_sandbox()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratch_path("w5vm"), ignored);
}

} // namespace

extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_scratch_dir();
    // The modules' own lines on standard error (one per refused range) would
    // fill the logs; the sanitizers and libFuzzer write to the descriptor or
    // to the stream they took at start, not to this one.
    stderr = std::fopen("/dev/null", "w");
    if (stderr == nullptr) std::abort();
    std::filesystem::create_directory(scratch_path("w5vm"));
    std::atexit(remove_sandbox);
    for (module_functions &m : modules) {
        const std::string path = std::string(W5_MODULE_DIR) + "/" + m.library;
        m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m.handle == nullptr) {
            std::fprintf(stderr, "%s\n", dlerror());
            std::abort();
        }
        auto *size = static_cast<S8 *>(dlsym(m.handle, "w5_data_memory_size"));
        if (size == nullptr) std::abort();
        *size = static_cast<S8>(data_bytes + stack_bytes);
        for (const char *name : m.names) {
            auto f = reinterpret_cast<w5_module_func>(dlsym(m.handle, name));
            if (f == nullptr) std::abort();
            m.functions.push_back(f);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 2) return 0;
    module_functions &m = modules[bytes[0] % (modules_last + 1)];
    w5_module_func f = m.functions[bytes[1] % m.functions.size()];
    bytes += 2;
    size -= 2;

    // Data memory: the variables, then the stack slice; the stack is empty at
    // its last byte, as in the VM.
    std::vector<U1> memory(data_bytes + stack_bytes, 0);
    const size_t variables = size < data_bytes ? size : data_bytes;
    std::memcpy(memory.data(), bytes, variables);
    bytes += variables;
    size -= variables;
    U1 *sp_bottom = memory.data() + data_bytes;
    U1 *sp_top = memory.data() + memory.size() - 1;
    const size_t pushed = size < stack_bytes - 1 ? size : stack_bytes - 1;
    U1 *sp = sp_top - pushed;
    std::memcpy(sp, bytes, pushed);

    U1 *next = f(sp, sp_top, sp_bottom, memory.data());
    if (next != nullptr && (next < sp_bottom || next > sp_top)) std::abort();
    return 0;
}
