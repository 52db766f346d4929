// Fuzz target: fuzzed code (see fuzzed_program.h) runs on the interpreter and
// then as compiled code (-J), each time freshly loaded and under the same
// instruction budget; the two runs must print the same on both output
// streams, end with the same values and leave the same data memory.
#include "fuzz/fuzzed_program.h"
#include "fuzz/scratch_dir.h"
#include "fuzz/vm_setup.h"
#include "vm/core.h"
#include "vm/fuzz_budget.h"
#include "vm/jit/native_code.h"
#include "vm/state.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

S8 fuzz_budget;

namespace {
constexpr S8 instructions_per_input = 20000;

struct outcome {
    std::string out, err;
    S8 exit_value;
    S8 retcode;
    int status;
    std::vector<U1> data_memory;
};

// The contents of the scratch file name, which is then emptied.
std::string take_file(const std::string &path)
{
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Runs the program at name once, with standard output and error going to files.
bool run_once(const std::string &name, bool native, outcome &result)
{
    static const std::string out_path = scratch_path("out"), err_path = scratch_path("err");
    std::fflush(stdout);
    std::fflush(stderr);
    int saved_out = dup(1), saved_err = dup(2);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    bool ran = vm_load(name.c_str()) == 0 && prepare_fuzzed_run(true);
    if (ran) {
        native_code_requested = native ? 1 : 0;
        fuzz_budget = instructions_per_input;
        result.exit_value = vm_run_cpu0();
        result.retcode = retcode;
        result.status = exit_status();
        result.data_memory.assign(data, data + data_mem_size);
    }
    native_code_requested = 0;
    finish_fuzzed_run();
    vm_release();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    for (int fd : {saved_out, saved_err, out, err}) close(fd);
    result.out = take_file(out_path);
    result.err = take_file(err_path);
    return ran;
}

[[noreturn]] void differ(const char *what, const std::string &interpreted, const std::string &native)
{
    std::fprintf(stderr, "native code and interpreter differ in %s:\n--- interpreter\n%s\n--- native code\n%s\n", what,
                 interpreted.c_str(), native.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    set_up_fuzz_vm();
    set_up_fuzzed_modules();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const std::string name = write_fuzzed_program(bytes, size);
    outcome interpreted, native;
    if (!run_once(name, false, interpreted)) return 0;
    run_once(name, true, native);
    if (native.out != interpreted.out) differ("standard output", interpreted.out, native.out);
    if (native.err != interpreted.err) differ("standard error", interpreted.err, native.err);
    if (native.exit_value != interpreted.exit_value || native.retcode != interpreted.retcode ||
        native.status != interpreted.status)
        differ("exit values", std::to_string(interpreted.exit_value) + " " + std::to_string(interpreted.retcode),
               std::to_string(native.exit_value) + " " + std::to_string(native.retcode));
    if (native.data_memory != interpreted.data_memory) differ("data memory", "", "");
    return 0;
}
