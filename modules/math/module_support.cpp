/*
 * Prints a failure and returns null, so callers can report and leave in one statement.
 */
#include "module_support.h"

#include <cstdio>

U1 *stack_corrupt(const char *name)
{
    std::printf("%s: ERROR: stack corrupt!\n", name);
    return nullptr;
}

U1 *fail_with(const char *line)
{
    std::printf("%s\n", line);
    return nullptr;
}
