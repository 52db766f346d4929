#include "build-tool/output_spool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The number of bytes written, all of them unless writing failed.
std::size_t write_all(int fd, const char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// An unnamed file in TMPDIR (or /tmp); -1 after a message.
int temporary_file()
{
    const char *dir = std::getenv("TMPDIR");
    std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kilnmake-output-XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "kilnmake: warning: can't make a temporary file for a compile's output (%s); "
                             "keeping it in memory\n", std::strerror(errno));
        return -1;
    }
    unlink(name.c_str());
    return fd;
}

void move_to_file(output_spool &spool)
{
    spool.file = temporary_file();
    if (spool.file < 0) return;
    if (write_all(spool.file, spool.held.data(), spool.held.size()) != spool.held.size()) {
        std::fprintf(stderr, "kilnmake: warning: can't write a compile's output to a temporary file (%s); "
                             "keeping it in memory\n", std::strerror(errno));
        close(spool.file);
        spool.file = -1;
        return;
    }
    spool.held.clear();
    spool.held.shrink_to_fit();
}
} // namespace

void spool_append(output_spool &spool, const char *data, std::size_t size)
{
    // After one failure to make or fill a file the output stays in memory.
    static bool files_fail = false;
    if (spool.file >= 0 && !files_fail) {
        std::size_t written = write_all(spool.file, data, size);
        if (written == size) return;
        std::fprintf(stderr, "kilnmake: warning: can't write a compile's output to a temporary file (%s); "
                             "keeping the rest in memory\n", std::strerror(errno));
        files_fail = true;
        data += written;
        size -= written;
    }
    spool.held.append(data, size);
    if (spool.file < 0 && spool.held.size() > spool_memory && !files_fail) {
        move_to_file(spool);
        files_fail = spool.file < 0;
    }
}

void spool_write(output_spool &spool, FILE *out)
{
    if (spool.file >= 0) {
        char buf[65536];
        ssize_t n;
        if (lseek(spool.file, 0, SEEK_SET) == 0) {
            while ((n = read(spool.file, buf, sizeof buf)) != 0) {
                if (n < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                std::fwrite(buf, 1, static_cast<std::size_t>(n), out);
            }
        }
    }
    std::fwrite(spool.held.data(), 1, spool.held.size(), out);
    spool_release(spool);
}

void spool_release(output_spool &spool)
{
    if (spool.file >= 0) close(spool.file);
    spool.file = -1;
    spool.held.clear();
}
