// w5asm: assembles one source file into an object file for w5vm.
#include "assembler/asm_state.h"
#include "assembler/command_line.h"
#include "assembler/labels.h"
#include "assembler/memory.h"
#include "assembler/object_writer.h"
#include "assembler/pack.h"
#include "assembler/source_file.h"

#include <cstdio>

namespace {
int fail(const char *name)
{
    std::printf("\033[31mERRORS! can't write object file!\n");
    std::printf("[!] %s\033[0m\n\n", name);
    free_memory();
    return 1;
}

// The smallest buffers that hold the reserved headers and one instruction.
bool sizes_usable(const asm_options &o)
{
    bool usable = true;
    if (o.code_size < code_header_size + 1) {
        std::printf("ERROR: max codesize must be at least %lli bytes!\n", static_cast<long long>(code_header_size + 1));
        usable = false;
    }
    if (o.data_size < data_header_size) {
        std::printf("ERROR: max datasize must be at least %lli bytes!\n", static_cast<long long>(data_header_size));
        usable = false;
    }
    return usable;
}
} // namespace

int main(int argc, char **argv)
{
    const asm_options o = read_command_line(argc, argv);
    if (o.usage) {
        print_usage();
        return 1;
    }
    if (o.sizes) {
        std::printf("\n>>> max codesize: %lli, max datasize: %lli\n\n", static_cast<long long>(o.code_size),
                    static_cast<long long>(o.data_size));
        if (!sizes_usable(o)) return 1;
        max_code_size = o.code_size;
        max_data_size = o.data_size;
    }
    if (alloc_memory()) return 1;
    reserve_headers();

    char *name = argv[1];
    std::printf("assembling file: '%s'\n", name);
    std::printf("\033[31m");
    if (assemble_file(reinterpret_cast<U1 *>(name))) return fail(name);
    if (write_code_labels()) return fail(name);
    if (write_object(name)) return fail(name);
    free_memory();

    if (o.pack) {
        if (pack_object(name)) {
            std::printf("\033[31mERROR: can't compress object: '%s' with bzip2!\n", name);
            std::printf("[!] %s\033[0m\n\n", name);
            return 1;
        }
        std::printf(">>> object file compressed!\n");
    }
    std::printf("\033[0m[u2714] %s assembled\n\n", name);
    return 0;
}
