#include "build-tool/header_shadows.h"

#include <algorithm>

namespace {
std::string without_trailing_slashes(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string joined(const std::string &dir, const std::string &name)
{
    return dir.empty() ? name : dir + "/" + name;
}

void add_once(std::vector<std::string> &paths, const std::string &path, const std::string &header)
{
    if (path != header && std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}
} // namespace

std::vector<std::string> shadowing_paths(const std::string &header, const std::string &source,
                                         const std::vector<std::string> &dirs)
{
    std::vector<std::string> paths;
    std::string::size_type slash = source.rfind('/');
    const std::string source_dir = slash == std::string::npos ? "" : source.substr(0, slash);
    for (std::size_t k = 0; k < dirs.size(); k++) {
        const std::string dir = without_trailing_slashes(dirs[k]);
        const std::string prefix = dir == "/" ? dir : dir + "/";
        if (dir.empty() || header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string name = header.substr(prefix.size());
        add_once(paths, joined(source_dir, name), header);
        for (std::size_t j = 0; j < k; j++) {
            const std::string before = without_trailing_slashes(dirs[j]);
            if (!before.empty()) add_once(paths, before == "/" ? "/" + name : joined(before, name), header);
        }
    }
    return paths;
}
