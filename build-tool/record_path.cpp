#include "build-tool/record_path.h"

#include "build-tool/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unordered_set>

namespace {
// Directories found to exist and to be no links in this run: many records share them.
std::unordered_set<std::string> checked_dirs;

std::string encode_component(const std::string &part)
{
    if (part == "..") return "%2E%2E";
    if (part == ".") return "%2E";
    std::string out;
    for (char c : part) out += c == '%' ? std::string("%25") : std::string(1, c);
    return out;
}

// False after a message when dir is a link; a missing one is safe.
bool dir_safe(const std::string &dir)
{
    if (checked_dirs.count(dir) != 0) return true;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return true;
    if (refuse_if_link(dir)) return false;
    if (S_ISDIR(st.st_mode)) checked_dirs.insert(dir);
    return true;
}
} // namespace

std::string record_path(const std::string &name, const char *suffix)
{
    std::string out = ".timest";
    std::string::size_type start = 0;
    if (!name.empty() && name[0] == '/') {
        // "/usr/a.c" with ".link" gives ".timest/%2F/usr/a.c.link".
        out += "/%2F";
        start = 1;
    }
    while (start <= name.size()) {
        std::string::size_type slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        // Empty components are skipped, so "a//b.c" and "a/b.c" give the same path.
        if (slash > start) {
            out += '/';
            out += encode_component(name.substr(start, slash - start));
        }
        start = slash + 1;
    }
    return out + suffix;
}

bool record_dirs_safe(const std::string &path)
{
    for (std::string::size_type slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (!dir_safe(path.substr(0, slash))) return false;
    }
    return true;
}

bool make_parent_dirs(const std::string &path)
{
    for (std::string::size_type slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        if (checked_dirs.count(dir) != 0) continue;
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "kilnmake: error: can't create directory '%s': %s\n", dir.c_str(),
                         std::strerror(errno));
            return false;
        }
        if (!dir_safe(dir)) return false;
    }
    return true;
}
