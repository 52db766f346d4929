#include "vm/unpack_object.h"

#include <cerrno>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

bool unpack_object(const char *packed_path)
{
    char program[] = "bzip2", decompress[] = "-d", keep[] = "-k", force[] = "-f", end_of_options[] = "--";
    // "--" keeps a path that begins with a dash from being read as an option.
    char *argv[] = {program, decompress, keep, force, end_of_options, const_cast<char *>(packed_path), nullptr};
    std::fflush(stdout);
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
