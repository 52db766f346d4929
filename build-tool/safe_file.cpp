#include "build-tool/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The permissions a file created with 0666 would get.
mode_t created_mode()
{
    static const mode_t mode = [] {
        mode_t mask = umask(022);
        umask(mask);
        return 0666 & ~mask;
    }();
    return mode;
}

bool write_all(int fd, const std::string &text)
{
    std::string::size_type done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::string::size_type>(n);
    }
    return true;
}
} // namespace

bool refuse_if_link(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::fprintf(stderr, "kilnmake: error: '%s' is a symbolic link; kilnmake does not follow links in its records\n",
                 path.c_str());
    return true;
}

read_state read_no_follow(const std::string &path, std::string &text)
{
    text.clear();
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP && refuse_if_link(path)) return read_state::refused;
        return read_state::missing;
    }
    char buf[16384];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return read_state::read;
}

bool write_replacing(const std::string &path, const std::string &text)
{
    if (refuse_if_link(path)) return false;
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    bool ok = fd >= 0 && fchmod(fd, created_mode()) == 0 && write_all(fd, text);
    int error = errno;
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::fprintf(stderr, "kilnmake: error: can't write '%s': %s\n", path.c_str(), std::strerror(error));
        if (fd >= 0) unlink(temp.c_str());
    }
    return ok;
}
