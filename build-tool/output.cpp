/*
 * Passes informational text to vprintf, with one global flag to silence it.
 */
#include "build-tool/output.h"

#include <cstdarg>
#include <cstdio>

bool quiet_output = false;

void report(const char *format, ...)
{
    if (quiet_output) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}
