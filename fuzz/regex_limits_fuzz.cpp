// Fuzz target: the string module's limit on regular expressions. The first
// byte gives the length of a subject that follows it; the rest is the
// pattern. A pattern the limiter accepts must compile, as string_regex
// compiles it, into a form of bounded size (the allocator's count of the
// bytes the compiled pattern holds), and match the subject within
// libFuzzer's time limit.
#include "modules/string/regex_limits.h"

#include <sanitizer/allocator_interface.h>

#include <cstdio>
#include <cstdlib>
#include <regex.h>
#include <string>

namespace {
// Far above what a pattern of regex_max_items items needs (a few megabytes),
// far below what the patterns that got past the limiter before took (gigabytes).
constexpr size_t compiled_bound = size_t{64} << 20;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The limiter's refusals are no findings.
    if (FILE *null = std::fopen("/dev/null", "w")) stderr = null;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size == 0) return 0;
    size_t subject_length = bytes[0] < size - 1 ? bytes[0] : size - 1;
    std::string subject(reinterpret_cast<const char *>(bytes + 1), subject_length);
    std::string pattern(reinterpret_cast<const char *>(bytes + 1 + subject_length), size - 1 - subject_length);
    pattern = pattern.c_str();   // as the module reads it: up to the first zero byte
    subject = subject.c_str();
    if (!regex_pattern_allowed(pattern.c_str())) return 0;
    size_t before = __sanitizer_get_current_allocated_bytes();
    regex_t compiled;
    if (regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return 0;
    size_t held = __sanitizer_get_current_allocated_bytes() - before;
    if (held > compiled_bound) {
        std::fprintf(stdout, "accepted pattern compiled into %zu bytes\n", held);
        std::abort();
    }
    regexec(&compiled, subject.c_str(), 0, nullptr, 0);
    regfree(&compiled);
    return 0;
}
