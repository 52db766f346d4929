#include "vm/process_exit.h"

#include "vm/config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int checked_output_status(int status, const char *tool)
{
    errno = 0;
    bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written) return status;
    int error = errno;
    std::fprintf(stderr, "%s: error: can't write standard output%s%s\n", tool,
                 error ? ": " : "", error ? std::strerror(error) : "");
    return status == 0 ? 1 : status;
}

void end_process_with_cpus_running(int status)
{
    std::fflush(nullptr);
    _exit(checked_output_status(status, vm_tool_name));
}
