#include "debugger/debug_lookup.h"

#include "format/object_file.h"
#include "lib-func/string.h"

#include <fstream>
#include <iterator>

namespace {
bool read_bytes(const std::string &path, std::vector<U1> &bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

bool exists(const std::string &path)
{
    return std::ifstream(path).good();
}

// The path of the object file the loader takes for name, without ".w5obj"; "" when there is none.
std::string object_base(const std::string &name, bool &packed)
{
    std::string bases[2] = {name, ""};
    if (const char *home = get_home()) bases[1] = std::string(home) + "/w5vm/prog/" + name;
    for (const std::string &base : bases) {
        if (base.empty()) continue;
        packed = false;
        if (exists(base + ".w5obj")) return base;
        packed = true;
        if (exists(base + ".w5obj.bz2")) return base;
    }
    return "";
}

std::string directory_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
} // namespace

bool load_debug_info(const std::string &name, debug_info &info, std::string &reason)
{
    bool packed = false;
    std::string base = object_base(name, packed);
    if (base.empty()) {
        reason = "no object file";
        return false;
    }
    if (packed) {
        reason = "the object file is packed: debug information is read beside unpacked object files only";
        return false;
    }
    std::vector<U1> object;
    if (!read_bytes(base + ".w5obj", object)) {
        reason = "can't read " + base + ".w5obj";
        return false;
    }
    U8 checksum = object_checksum(object.data(), object.size());
    if (read_debug_file(base + ".w5dbg", object.size(), checksum, info, reason)) return true;
    reason = base + ".w5dbg: " + reason;
    return false;
}

bool load_source_lines(const std::string &name, const debug_info &info, std::vector<std::string> &lines)
{
    bool packed = false;
    std::string base = object_base(name, packed);
    std::string beside = directory_of(base);
    size_t slash = info.source.rfind('/');
    std::string file_name = slash == std::string::npos ? info.source : info.source.substr(slash + 1);
    for (const std::string &path : {info.source, beside + info.source, beside + file_name}) {
        std::ifstream file(path, std::ios::binary);
        if (!file) continue;
        lines.clear();
        std::string line;
        while (std::getline(file, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return true;
    }
    return false;
}
