#include "assembler/assemble.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

asm_file_read asm_read_data_file(const void *context, const char *name, S8 limit, std::vector<U1> &bytes,
                                 std::string &reason)
{
    const char *folder = static_cast<const char *>(context);
    std::string path = folder != nullptr && name[0] != '/' ? std::string(folder) + "/" + name : name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return asm_file_read::cannot_open;
    }
    // Read in pieces up to one byte past the limit, so that a device that
    // never ends costs no more than a file of the limit's size.
    asm_file_read result = asm_file_read::complete;
    const size_t want = static_cast<size_t>(limit < 0 ? 0 : limit) + 1;
    while (bytes.size() < want) {
        const size_t at = bytes.size();
        bytes.resize(std::min(want, at + 65536));
        const ssize_t n = read(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (n < 0) {
            reason = std::strerror(errno);
            result = asm_file_read::cannot_read;
        }
        bytes.resize(at + static_cast<size_t>(n > 0 ? n : 0));
        if (n <= 0) break;
    }
    if (result == asm_file_read::complete && bytes.size() == want) result = asm_file_read::too_long;
    close(fd);
    return result;
}
