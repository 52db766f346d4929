#include "build-tool/compdb.h"

#include "build-tool/commands.h"
#include "build-tool/output.h"
#include "build-tool/record_path.h"
#include "build-tool/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
std::string json_string(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string current_dir()
{
    std::string dir(4096, '\0');
    while (getcwd(dir.data(), dir.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        dir.resize(dir.size() * 2);
    }
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}
} // namespace

bool write_compdb(const std::vector<kiln_target> &targets, bool deps)
{
    const std::string directory = json_string(current_dir());
    std::string text = "[";
    int entries = 0;
    for (const kiln_target &target : targets) {
        for (S4 i = 0; i <= target.data.sources_ind; i++) {
            const std::string &source = target.data.sources[i];
            if (is_header(source)) continue;
            std::string command = deps ? deps_compile_command(target, source, record_path(source, ".d"))
                                       : compile_command(target, source);
            text += std::string(entries++ == 0 ? "\n" : ",\n") + "  {\"directory\": " + directory +
                    ", \"command\": " + json_string(command) + ", \"file\": " + json_string(source) +
                    ", \"output\": " + json_string(object_name(source)) + "}";
        }
    }
    text += entries == 0 ? "]\n" : "\n]\n";
    if (!write_replacing("compile_commands.json", text)) return false;
    report("compdb: %i compiles written to compile_commands.json\n", entries);
    return true;
}
