// w5asm: assembles one source file into an object file for w5vm.
#include "assembler/asm_state.h"
#include "assembler/command_line.h"
#include "assembler/debug_record.h"
#include "assembler/diagnostics.h"
#include "assembler/labels.h"
#include "assembler/listing.h"
#include "assembler/memory.h"
#include "assembler/object_writer.h"
#include "assembler/pack.h"
#include "assembler/source_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Used for failures after the buffers exist, which it frees. It returns the status, so main can
// leave in one statement.
int fail(const char *name)
{
    std::printf("%sERRORS! can't write object file!\n", colour_red());
    std::printf("[!] %s%s\n\n", name, colour_reset());
    free_memory();
    return 1;
}

// The smallest buffers that hold the reserved headers and one instruction.
bool sizes_usable(const asm_options &o)
{
    bool usable = true;
    // Both sizes are checked before returning, so one run reports both. The extra byte is room for
    // an instruction without operands.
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

// Messages that cannot reach standard output make the run a failure.
int ended(int status)
{
    // Standard output is buffered, so a full disk may show only at this flush; ferror also catches
    // a write that failed earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "w5asm: error: can't write standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}
} // namespace

int main(int argc, char **argv)
{
    const asm_options o = read_command_line(argc, argv);
    if (o.usage) {
        print_usage();
        print_more_options();
        return ended(1);
    }
    if (o.version) {
        print_version();
        return ended(0);
    }
    warnings_enabled = !o.no_warnings;
    listing_wanted = o.listing;
    if (o.sizes) {
        std::printf("\n>>> max codesize: %lli, max datasize: %lli\n\n", static_cast<long long>(o.code_size),
                    static_cast<long long>(o.data_size));
        if (!sizes_usable(o)) return ended(1);
        // The limits must be set before alloc_memory, which takes the buffer sizes from them.
        max_code_size = o.code_size;
        max_data_size = o.data_size;
    }
    if (alloc_memory()) return ended(1);
    reserve_headers();

    char *name = argv[1];
    std::printf("assembling file: '%s'\n", name);
    // Red stays on from here, so messages of the next steps are coloured without doing it
    // themselves. Either fail or the success line switches it off.
    std::printf("%s", colour_red());
    if (assemble_file(reinterpret_cast<U1 *>(name))) return ended(fail(name));
    // Labels are resolved before write_object, so that the object file holds positions in place of
    // table indices.
    if (write_code_labels()) return ended(fail(name));
    if (write_object(name)) return ended(fail(name));
    // Comes before packing, because the debug file's size and checksum are taken from the object
    // file as it is on disk at this moment.
    if (o.no_debug) remove_program_debug_file(name);
    else write_program_debug_file(name);

    if (o.pack) {
        // The object file has been written by now, so this failure has its own message instead of
        // the one in fail.
        if (pack_object(name)) {
            free_memory();
            std::printf("%sERROR: can't compress object: '%s' with bzip2!\n", colour_red(), name);
            std::printf("[!] %s%s\n\n", name, colour_reset());
            return ended(1);
        }
        std::printf(">>> object file compressed!\n");
    }
    std::printf("%s[u2714] %s assembled\n\n", colour_reset(), name);
    // After the colour reset, so the listing isn't red, and before the code buffer is freed.
    if (o.listing) print_listing(stdout);
    free_memory();
    return ended(0);
}
