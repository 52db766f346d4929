#include "build-tool/build_lock.h"

#include "build-tool/safe_file.h"
#include "build-tool/signals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

bool lock_build_dir()
{
    const char *name = ".timest/.lock";
    // Left open: the lock ends with the process, also when it is killed.
    int fd = open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP && refuse_if_link(name)) return false;
    if (fd < 0) {
        std::fprintf(stderr, "kilnmake: error: can't open lock '%s': %s\n", name, std::strerror(errno));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) {
        std::fprintf(stderr, "kilnmake: error: can't lock '%s': %s\n", name, std::strerror(errno));
        return false;
    }
    std::fprintf(stderr, "kilnmake: another kilnmake is building in this folder, waiting for it to end\n");
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "kilnmake: error: can't lock '%s': %s\n", name, std::strerror(errno));
            return false;
        }
        if (stop_signal() != 0) return false;
    }
    return stop_signal() == 0;
}
