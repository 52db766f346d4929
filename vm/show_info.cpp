#include "vm/show_info.h"

#include "lib-func/option_list.h"
#include "vm/config.h"
#include "vm/jit/native_code.h"
#include "vm/state.h"

#include <bit>
#include <cstdio>

namespace {

const char *const notice = " (C) 2017-2025 the w5 developers";

#ifdef __clang__
const char *const compiler_name = "clang";
#else
// Any compiler that does not define __clang__ is reported as gcc.
const char *const compiler_name = "gcc";
#endif

} // namespace

void show_info()
{
    if constexpr (usage_shows_program_arguments) {
        std::printf("w5vm <program> [-C cpu_cores] [-S stacksize] [-q] <-args> <cmd args>\n");
    } else {
        std::printf("w5vm <program> [-C cpu_cores] [-S stacksize] [-q]\n");
    }
    std::printf("-C cores : set maximum of threads that can be run\n");
    std::printf("-S stacksize : set the stack size\n");
    std::printf("-q : quiet run, don't show welcome messages\n\n");
    if constexpr (usage_shows_program_arguments) {
        std::printf("program arguments for the program must be set by '-args':\n");
        std::printf("w5vm programname -args foo bar\n");
    }
    std::printf("%s%s\n", W5VM_VERSION, notice);
}

namespace {
constexpr option_help options[] = {
    {"-C", "-C cores", "the number of CPUs the program may run at once"},
    {"-S", "-S stacksize", "bytes of data stack per CPU"},
    {"-q", "-q", "quiet from here on: no banner, no start-up messages"},
    {"--quiet", "--quiet", "standard output holds only what the program prints (errors still show)"},
    {"-J", "-J", "run the program as native code compiled from it"},
    {"-Jdump", "-Jdump", "as -J, and write each instruction's machine code on standard error"},
    {"-T", "-T [count]", "trace the executed instructions (at most count) on standard error"},
    {"-P", "-P", "profile the executed instructions (-J: by samples), on standard error at the end"},
    {"-M", "-Mmodule", "load the module before the program starts (module or module.so)"},
    {"-args", "-args arg...", "hand every later argument to the program"},
    {"-?", "-?, --help", "this text"},
    {"--help", nullptr, nullptr},
    {"--version", "--version", "as the only argument: the version and the native-code backend"},
};
} // namespace

std::span<const option_help> vm_options()
{
    return options;
}

void show_options()
{
    print_option_list(stderr, options);
}

void show_version()
{
    std::printf("%s %s\n", vm_tool_name, W5VM_VERSION);
    const char *backend = native_code_backend();
    std::printf("native-code backend: %s\n", backend ? backend : "none");
}

void show_banner()
{
    std::printf("w5vm - %s -%s\n", W5VM_VERSION, notice);
    // Passed as an argument rather than as the format, so a percent sign in the text is printed as
    // it is.
    std::printf("%s", banner_motto);
    std::printf("CPU cores: %lli (STATIC)\n", static_cast<long long>(max_cpu));
    std::printf("internal type check: S8 = %lli bytes, F8 = %lli bytes. All OK!\n", static_cast<long long>(sizeof(S8)),
                static_cast<long long>(sizeof(F8)));
    std::printf("compiled with: %s %s\n", compiler_name, __VERSION__);
    // __DATE__ is the day this file was compiled; rebuilding only other files leaves it unchanged.
    std::printf("build on: %s\n", __DATE__);
    std::printf("%s", banner_build_line);
    std::printf("machine: %s\n", std::endian::native == std::endian::little ? "little endianess" : "big endianess");
}
