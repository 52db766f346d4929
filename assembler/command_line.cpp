#include "assembler/command_line.h"

#include "lib-func/option_list.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
bool equals(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

// The names an unknown option is compared with.
const option_help option_names[] = {
    {"-sizes", nullptr, nullptr}, {"-pack", nullptr, nullptr},  {"-l", nullptr, nullptr},
    {"--no-debug", nullptr, nullptr}, {"-w", nullptr, nullptr}, {"--quiet", nullptr, nullptr},
    {"--help", nullptr, nullptr}, {"-?", nullptr, nullptr},     {"--version", nullptr, nullptr},
};

// A warning for each argument after the name that looks like an option and
// was not acted upon: unknown, or known but out of its place.
void note_ignored(asm_options &o, const char *const *argv, int given, const std::vector<bool> &used)
{
    for (int k = 2; k <= given; k++) {
        if (used[static_cast<size_t>(k)] || argv[k][0] != '-' || argv[k][1] == 0) continue;
        std::string text = unknown_option_text(argv[k], option_names);
        for (const option_help &known : option_names)
            if (equals(argv[k], known.name))
                text = std::string(argv[k]) + " ignored: not in its place (see w5asm --help)";
        o.ignored.push_back(text);
    }
}
} // namespace

// Unsigned arithmetic makes long numbers wrap instead of overflowing: 4294967313 gives 17. Text
// without digits gives 0, the same as a written zero.
S8 read_size(const char *text)
{
    while (std::isspace(static_cast<unsigned char>(*text))) text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) value = value * 10 + static_cast<uint32_t>(*text - '0');
    if (negative) value = 0u - value;
    return static_cast<S4>(value);
}

asm_options read_command_line(int argc, const char *const *all)
{
    asm_options o{};
    std::vector<const char *> kept(all, all + (argc > 0 ? 1 : 0));
    for (int i = 1; i < argc; i++) {
        if (i >= 2 && equals(all[i], "-l")) o.listing = true;
        else if (i >= 2 && equals(all[i], "--no-debug")) o.no_debug = true;
        else if (i >= 2 && equals(all[i], "-w")) o.no_warnings = true;
        else if (i >= 2 && equals(all[i], "--quiet")) o.quiet = true;
        else kept.push_back(all[i]);
    }
    const char *const *argv = kept.data();
    const int given = static_cast<int>(kept.size()) - 1;
    if (given == 0 || (given == 1 && (equals(argv[1], "--help") || equals(argv[1], "-?")))) {
        o.usage = true;
        return o;
    }
    if (given == 1 && equals(argv[1], "--version")) {
        o.version = true;
        return o;
    }
    std::vector<bool> used(static_cast<size_t>(given) + 1, false);
    if (given == 2 && equals(argv[2], "-pack")) o.pack = used[2] = true;
    if (given >= 4 && equals(argv[2], "-sizes")) {
        o.sizes = true;
        o.code_size = read_size(argv[3]);
        o.data_size = read_size(argv[4]);
        used[2] = used[3] = used[4] = true;
    }
    if (given == 5 && equals(argv[5], "-pack")) o.pack = used[5] = true;
    note_ignored(o, argv, given, used);
    return o;
}

void print_usage()
{
    std::printf("w5asm <asm-file> [-sizes] [code] [data] [-pack]\n");
    std::printf("w5asm <asm-file> [-pack]\n\n");
    std::printf("assemble file 'foo.w5asm' and set code and data size to 1000000 bytes:\n");
    std::printf("w5asm foo -sizes 1000000 1000000\n\n");
    std::printf("-pack: create .bz2 object code file\n\n");
    std::printf("1.0.5\n");
}

void print_more_options()
{
    std::fprintf(stderr, "more options, anywhere after the file name:\n"
                         "-l: print a listing: code positions, instruction bytes, source lines, variables, labels\n"
                         "--no-debug: write no debug file (.w5dbg beside the object file)\n"
                         "-w: print no warnings\n"
                         "--quiet: print nothing on standard output unless the assembly fails\n"
                         "w5asm --version: print the version\n");
}

void print_version()
{
    std::printf("w5asm 1.0.5\n");
}
