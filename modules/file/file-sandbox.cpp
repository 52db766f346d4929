#include "file-sandbox.h"

#include "lib-func/string.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static const char sandbox_dir[] = "/w5vm/";

static bool illegal(const U1 *path)
{
    std::printf("ERROR: get_sandbox_filename: file name: '%s' illegal!\n", path);
    return false;
}

bool check_file_access(const U1 *path)
{
    if (std::strstr(reinterpret_cast<const char *>(path), "..") == nullptr) return true;
    return illegal(path);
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
    // An empty or relative HOME would put the sandbox at the root of the file
    // system or wherever the VM happens to run.
    if (home[0] != '/') return illegal(path);
    return check_file_access(path);
}

// Reports a refused link when component of directory is one.
static void report_link(int directory, const char *component, const U1 *name)
{
    struct stat st;
    if (fstatat(directory, component, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        std::fprintf(stderr, "ERROR: file_open: '%s' leads through a symbolic link: refused!\n", name);
}

// The descriptor of name beneath the sandbox directory, opened with flags,
// or -1 with errno set.
static int open_beneath(const U1 *name, int flags)
{
    std::string root = get_home();
    root.append(sandbox_dir);
    int directory = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return -1;
    // One component at a time, none of them a link; empty ones and "." stay
    // where they are ("..", refused by name, never gets here).
    const char *rest = reinterpret_cast<const char *>(name);
    for (;;) {
        while (*rest == '/') rest++;
        const char *end = std::strchr(rest, '/');
        const bool last = end == nullptr || end[std::strspn(end, "/")] == 0;
        const std::string part = end ? std::string(rest, end) : std::string(rest);
        const char *component = part.empty() ? "." : part.c_str();
        const int next = last ? openat(directory, component, flags | O_NOFOLLOW | O_CLOEXEC, 0666)
                              : openat(directory, component, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (next < 0) report_link(directory, component, name);
        close(directory);
        if (next < 0 || last) {
            errno = error;
            return next;
        }
        directory = next;
        rest = end;
    }
}

// The open flags that fopen uses for a mode.
static int open_flags(const char *mode)
{
    const bool update = mode[1] == '+';
    switch (mode[0]) {
    case 'r': return update ? O_RDWR : O_RDONLY;
    case 'w': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    default: return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    }
}

FILE *open_in_sandbox(const U1 *name, const char *mode)
{
    const int fd = open_beneath(name, open_flags(mode));
    if (fd < 0) return nullptr;
    FILE *stream = fdopen(fd, mode);
    if (stream == nullptr) close(fd);
    return stream;
}

bool stream_writes(FILE *stream)
{
    const int flags = fcntl(fileno(stream), F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}
