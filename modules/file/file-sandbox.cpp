#include "file-sandbox.h"

#include "file-table.h"
#include "lib-func/string.h"

#include <cstdio>
#include <cstring>

static const char sandbox_dir[] = "/w5vm/";

bool check_file_access(const U1 *path)
{
    if (std::strstr(reinterpret_cast<const char *>(path), "..") == nullptr) return true;
    std::printf("ERROR: get_sandbox_filename: file name: '%s' illegal!\n", path);
    return false;
}

bool get_sandbox_filename(U1 *path, const U1 *name)
{
    const char *home = get_home();
    if (home == nullptr) return false;
    const size_t home_len = std::strlen(home);
    const size_t dir_len = sizeof sandbox_dir - 1;
    if (home_len + dir_len > file_name_max) {
        std::printf("ERROR: get_sandbox_filename: file root: '%s' too long!\n", sandbox_dir);
        return false;
    }
    const S8 name_len = strlen_safe(name, file_name_max);
    if ((name_len == 0 && name[0] != 0) || home_len + dir_len + name_len > file_name_max) {
        std::printf("ERROR: get_sandbox_filename: file name: '%s' too long!\n", name);
        return false;
    }
    char *out = reinterpret_cast<char *>(path);
    std::memcpy(out, home, home_len);
    std::memcpy(out + home_len, sandbox_dir, dir_len);
    std::memcpy(out + home_len + dir_len, name, static_cast<size_t>(name_len));
    out[home_len + dir_len + name_len] = 0;
    return check_file_access(path);
}
