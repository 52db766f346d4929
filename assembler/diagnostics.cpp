#include "assembler/diagnostics.h"

#include "assembler/asm_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

asm_result *current_result;
bool output_colour;

namespace {
std::string formatted(const char *format, va_list args)
{
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

void record(asm_severity severity, S8 line, S8 column, S8 end_column, const char *format, va_list args)
{
    asm_result &r = *current_result;
    r.diagnostics.push_back({severity, line, column, end_column, formatted(format, args), r.output.size()});
}

void record_about_arg(asm_severity severity, S2 k, const char *format, va_list args)
{
    const bool known = k >= 0 && k <= line_args_ind;
    record(severity, linenum, known ? line_arg_start[k] + 1 : 0, known ? line_arg_end[k] + 1 : 0, format, args);
}
} // namespace

void print_out(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    current_result->output += formatted(format, args);
    va_end(args);
}

void warn_at(S8 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    record(asm_severity::warning, line, 0, 0, format, args);
    va_end(args);
}

void error_at(S8 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    record(asm_severity::error, line, 0, 0, format, args);
    va_end(args);
}

void warn_arg(S2 k, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    record_about_arg(asm_severity::warning, k, format, args);
    va_end(args);
}

void error_arg(S2 k, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    record_about_arg(asm_severity::error, k, format, args);
    va_end(args);
}

void report_at(asm_severity severity, S8 line, S8 column, S8 end_column, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    record(severity, line, column, end_column, format, args);
    va_end(args);
}

bool colour_wanted()
{
    const char *no_colour = std::getenv("NO_COLOR");
    return no_colour == nullptr || no_colour[0] == 0;
}

const char *colour_red() { return output_colour ? "\033[31m" : ""; }
const char *colour_reset() { return output_colour ? "\033[0m" : ""; }

void print_diagnostic(FILE *out, const std::string &source, const asm_diagnostic &d)
{
    const char *kind = d.severity == asm_severity::error ? "error" : "warning";
    if (d.line > 0) std::fprintf(out, "%s:%lli: %s: %s\n", source.c_str(), static_cast<long long>(d.line), kind, d.message.c_str());
    else std::fprintf(out, "%s: %s: %s\n", source.c_str(), kind, d.message.c_str());
}
