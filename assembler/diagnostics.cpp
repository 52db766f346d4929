/*
 * Prints warnings and errors through one formatter, report, and picks the colour sequences for
 * standard output. warn_at obeys warnings_enabled, while error_at prints regardless of it.
 */
#include "assembler/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

std::string source_file_name;
bool warnings_enabled = true;
FILE *diagnostics_out = stderr;

namespace {
void report(S8 line, const char *kind, const char *format, va_list args)
{
    std::fflush(stdout);   // keeps the order of both streams on one terminal
    std::fprintf(diagnostics_out, "%s:%lli: %s: ", source_file_name.c_str(), static_cast<long long>(line), kind);
    std::vfprintf(diagnostics_out, format, args);
    std::fputc('\n', diagnostics_out);
}

// Reads the environment at each call, so colour_red and colour_reset agree only while NO_COLOR
// stays unchanged between them.
bool colour_wanted()
{
    const char *no_colour = std::getenv("NO_COLOR");
    return no_colour == nullptr || no_colour[0] == 0;
}
} // namespace

void warn_at(S8 line, const char *format, ...)
{
    if (!warnings_enabled) return;
    // The argument list is opened and closed here, because report takes a va_list and can't end it
    // for its caller.
    va_list args;
    va_start(args, format);
    report(line, "warning", format, args);
    va_end(args);
}

void error_at(S8 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report(line, "error", format, args);
    va_end(args);
}

const char *colour_red() { return colour_wanted() ? "\033[31m" : ""; }
const char *colour_reset() { return colour_wanted() ? "\033[0m" : ""; }
