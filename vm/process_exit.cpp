#include "vm/process_exit.h"

#include "vm/config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
// Why standard output could first not be written, for the message at the end.
int output_error = 0;

void flush_output()
{
    errno = 0;
    if (std::fflush(stdout) != 0 && output_error == 0) output_error = errno;
}
} // namespace

void write_out_streams()
{
    flush_output();
    std::fflush(nullptr);
}

int checked_output_status(int status, const char *tool)
{
    flush_output();
    if (!std::ferror(stdout)) return status;
    std::fprintf(stderr, "%s: error: can't write standard output%s%s\n", tool, output_error ? ": " : "",
                 output_error ? std::strerror(output_error) : "");
    return status == 0 ? 1 : status;
}

void end_process_with_cpus_running(int status)
{
    write_out_streams();
    _exit(checked_output_status(status, vm_tool_name));
}
