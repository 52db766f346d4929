#include "assembler/pack.h"

#include <cerrno>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

S2 pack_object(const char *name)
{
    // A name that begins with "-" is passed as "./-..." so that bzip2 cannot
    // take it for an option.
    char file_name[520];
    std::snprintf(file_name, sizeof file_name, "%s%s.w5obj", name[0] == '-' ? "./" : "", name);
    char program[] = "bzip2";
    char force[] = "-f";
    char *argv[] = {program, force, file_name, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return 1;
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
