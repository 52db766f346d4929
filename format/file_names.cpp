#include "format/file_names.h"

namespace {
bool ends_with(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
} // namespace

std::string object_file_name(const std::string &name)
{
    return name + object_suffix;
}

std::string packed_object_file_name(const std::string &name)
{
    return name + packed_object_suffix;
}

std::string debug_file_name(const std::string &name)
{
    return name + debug_suffix;
}

bool is_packed_name(const std::string &path)
{
    return ends_with(path, packed_suffix);
}

std::string program_name_of(const std::string &path)
{
    for (const std::string suffix : {object_suffix, packed_object_suffix}) {
        if (path.size() > suffix.size() && ends_with(path, suffix)) return path.substr(0, path.size() - suffix.size());
    }
    return "";
}

std::string debug_file_beside(const std::string &object_path)
{
    std::string name = program_name_of(object_path);
    return debug_file_name(name.empty() ? object_path : name);
}
