#include "build-tool/process.h"

#include <cstdio>
#include <cstdlib>

int run_process(const std::string &command)
{
    // The command writes to the same output; what was printed before comes first.
    std::fflush(stdout);
    int status = std::system(command.c_str());
    if (status == -1) {
        std::perror("run_shell:\n");
        return -1;
    }
    return status;
}
