// w5asm: assembles one source file into an object file for w5vm.
#include "assembler/assemble.h"
#include "assembler/command_line.h"
#include "assembler/debug_record.h"
#include "assembler/diagnostics.h"
#include "assembler/listing.h"
#include "assembler/object_writer.h"
#include "assembler/pack.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {
constexpr size_t max_file_name = 506;   // longest source name, without extension

int fail(FILE *out, const char *name)
{
    std::fprintf(out, "%sERRORS! can't write object file!\n", colour_red());
    std::fprintf(out, "[!] %s%s\n\n", name, colour_reset());
    return 1;
}

// The smallest buffers that hold the reserved headers and one instruction.
bool sizes_usable(FILE *out, const asm_options &o)
{
    bool usable = true;
    if (o.code_size < object_header_size + 1) {
        std::fprintf(out, "ERROR: max codesize must be at least %lli bytes!\n", static_cast<long long>(object_header_size + 1));
        usable = false;
    }
    if (o.data_size < object_data_size_width) {
        std::fprintf(out, "ERROR: max datasize must be at least %lli bytes!\n", static_cast<long long>(object_data_size_width));
        usable = false;
    }
    return usable;
}

// Messages that cannot reach standard output make the run a failure.
int ended(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "w5asm: error: can't write standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

enum class source_read : U1 { done, cannot_open, cannot_read };

source_read read_source(const std::string &file_name, std::string &text, int &error)
{
    FILE *f = std::fopen(file_name.c_str(), "rb");
    if (f == nullptr) return source_read::cannot_open;
    // A file's size is known: room for all of it at once instead of growing.
    struct stat info;
    if (fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode)) text.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    // A read error (the name of a directory, a failing disk) is no end of file.
    const bool failed = std::ferror(f);
    error = errno;
    std::fclose(f);
    return failed ? source_read::cannot_read : source_read::done;
}

// The passes' messages in the order they were made: standard output from
// the assembly's text, standard error from its diagnostics.
void print_messages(FILE *out, const asm_result &r, const std::string &source, bool warnings)
{
    size_t printed = 0;
    for (const asm_diagnostic &d : r.diagnostics) {
        if (d.severity == asm_severity::warning && !warnings) continue;
        std::fwrite(r.output.data() + printed, 1, d.output_at - printed, out);
        printed = d.output_at;
        std::fflush(out);   // keeps the order of both streams on one terminal
        print_diagnostic(stderr, source, d);
    }
    std::fwrite(r.output.data() + printed, 1, r.output.size() - printed, out);
}

// The run after the command line, its standard output going to out (the
// listing to listing_out).
int assemble_program(FILE *out, FILE *listing_out, const asm_options &o, const char *typed)
{
    if (o.sizes) {
        std::fprintf(out, "\n>>> max codesize: %lli, max datasize: %lli\n\n", static_cast<long long>(o.code_size),
                     static_cast<long long>(o.data_size));
        if (!sizes_usable(out, o)) return 1;
    }
    const bool name_fits = std::strlen(typed) <= max_file_name;
    std::string name = typed;
    if (size_t ext = name.find(".w5asm"); ext != std::string::npos) name.resize(ext);
    const std::string file_name = name + ".w5asm";
    std::string text;
    int read_error = 0;
    const source_read read = name_fits ? read_source(file_name, text, read_error) : source_read::cannot_open;

    asm_input in;
    in.text = read == source_read::done ? text : std::string_view();
    in.name = file_name;
    if (o.sizes) in.max_code_size = o.code_size, in.max_data_size = o.data_size;
    in.read_data_file = asm_read_data_file;
    in.colour = colour_wanted();
    in.keep_lines = o.listing;
    in.editor_symbols = false;
    const asm_result r = assemble_source(in);
    if (r.out_of_memory) {
        std::fputs(r.output.c_str(), out);
        return 1;
    }

    std::fprintf(out, "assembling file: '%s'\n", typed);
    std::fprintf(out, "%s", colour_red());
    if (!name_fits) {
        std::fprintf(out, "ERROR: filename too long!\n");
        return fail(out, typed);
    }
    if (read == source_read::cannot_open) {
        std::fprintf(out, "ERROR: can't open assembly file '%s'!\n", file_name.c_str());
        return fail(out, name.c_str());
    }
    if (read == source_read::cannot_read) {
        std::fflush(out);
        std::fprintf(stderr, "%s: error: can't read the source file: %s\n", file_name.c_str(), std::strerror(read_error));
        return fail(out, name.c_str());
    }
    print_messages(out, r, file_name, !o.no_warnings);
    object_written written{};
    if (!r.ok || write_object(out, name.c_str(), r, written)) return fail(out, name.c_str());
    if (o.no_debug) remove_program_debug_file(name.c_str());
    else write_program_debug_file(name.c_str(), r.debug, written.size, written.checksum);

    if (o.pack) {
        if (pack_object(name.c_str())) {
            std::fprintf(out, "%sERROR: can't compress object: '%s' with bzip2!\n", colour_red(), name.c_str());
            std::fprintf(out, "[!] %s%s\n\n", name.c_str(), colour_reset());
            return 1;
        }
        std::fprintf(out, ">>> object file compressed!\n");
    }
    std::fprintf(out, "%s[u2714] %s assembled\n\n", colour_reset(), name.c_str());
    if (o.listing) print_listing(listing_out, r);
    return 0;
}
// The run of --quiet: standard output is held back and shown only when the
// run fails.
int assemble_quietly(const asm_options &o, const char *typed)
{
    char *held = nullptr;
    size_t held_size = 0;
    FILE *out = open_memstream(&held, &held_size);
    if (out == nullptr) return assemble_program(stdout, stdout, o, typed);
    const int status = assemble_program(out, stdout, o, typed);
    std::fclose(out);
    if (status != 0) std::fwrite(held, 1, held_size, stdout);
    std::free(held);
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
    for (const std::string &warning : o.ignored) std::fprintf(stderr, "w5asm: warning: %s\n", warning.c_str());
    output_colour = colour_wanted();
    try {
        return ended(o.quiet ? assemble_quietly(o, argv[1]) : assemble_program(stdout, stdout, o, argv[1]));
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fprintf(stderr, "w5asm: error: out of memory\n");
        return 1;
    }
}
