// w5dis: prints an object file as source that w5asm assembles to the same file.
#include "disassembler/object_file.h"
#include "disassembler/source_writer.h"
#include "format/debug_file.h"
#include "format/debug_symbols.h"
#include "format/file_names.h"
#include "format/object_file.h"
#include "lib-func/option_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

namespace {
void show_usage(FILE *out)
{
    std::fprintf(out, "w5dis <program>[.w5obj | .w5obj.bz2]\n");
    std::fprintf(out, "prints the object file as assembly source on standard output\n");
    std::fprintf(out, "with program.w5dbg beside it, the program's own names and strings\n");
    std::fprintf(out, "options after the name: -l comments with the source lines, --no-debug no debug file\n");
}

const option_help options[] = {
    {"-l", "-l", "after the name: comments with the source lines (from the debug file)"},
    {"--no-debug", "--no-debug", "after the name: leave the debug file aside"},
    {"-?", "-?, --help", "as the only argument: this text"},
    {"--help", nullptr, nullptr},
    {"--version", "--version", "as the only argument: the version"},
};

// The file to read: the name as given if it exists, else its object file, else its packed object file.
std::string find_object(const std::string &name)
{
    for (const std::string &path : {name, object_file_name(name), packed_object_file_name(name)}) {
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return object_file_name(name);
}

// The debug information of the object, or false; a debug file that is there
// but cannot be used is named with its reason on standard error.
bool find_debug_info(const std::string &object_path, const object_bytes &bytes, debug_info &info)
{
    const std::string path = debug_file_beside(object_path);
    std::string reason;
    if (read_debug_file(path, bytes.size(), object_checksum(bytes.data(), bytes.size()), info, reason)) return true;
    if (reason != debug_file_missing) std::fprintf(stderr, "%s: warning: not used: %s\n", path.c_str(), reason.c_str());
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-?")) {
        show_usage(stdout);
        print_option_list(stderr, options);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && first == "--version") {
        std::printf("w5dis %s\n", W5_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    bool names = true, lines = false, usable = argc >= 2;
    for (int i = 2; i < argc; i++) {
        const std::string option = argv[i];
        if (option == "-l") {
            lines = true;
        } else if (option == "--no-debug") {
            names = false;
        } else {
            if (option == "--help" || option == "-?" || option == "--version")
                std::fprintf(stderr, "w5dis: error: %s is an option only as the only argument\n", argv[i]);
            else if (option.size() > 1 && option[0] == '-')
                std::fprintf(stderr, "w5dis: error: %s\n", unknown_option_text(argv[i], options).c_str());
            usable = false;
        }
    }
    if (!usable) {
        show_usage(stdout);
        return 1;
    }
    object_bytes bytes;
    object_file object;
    const std::string path = find_object(first);
    try {
        if (!read_file_bytes(path, bytes) || !parse_object(path, bytes, object)) return 1;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "w5dis: out of memory reading '%s'\n", path.c_str());
        return 1;
    }
    bool written;
    try {
        debug_info info;
        const bool with_debug = names && find_debug_info(path, bytes, info);
        const debug_symbols symbols = make_debug_symbols(std::move(info));
        written = write_source(object, with_debug ? &symbols : nullptr, lines, stdout);
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fprintf(stderr, "w5dis: out of memory writing the source of '%s'\n", path.c_str());
        return 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "w5dis: error: can't write standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return written ? 0 : 1;
}
