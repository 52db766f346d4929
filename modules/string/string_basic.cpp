// Length, copy, concatenation, comparison and search of strings.
#include "modules/string/regex_limits.h"
#include "modules/string/string_module.h"

#include <cstring>
#include <regex.h>

// A string longer than max_string_len gives 0 and no error, so the caller cannot tell it from an
// empty one.
W5_FUNCTION(string_len)
{
    S8 s;
    if (!pop_ints(call, s)) return nullptr;
    const U1 *text = module_string(call, s);
    if (text == nullptr) return nullptr;
    w5_push_int(call, strlen_safe(text, max_string_len));
    return w5_result(call);
}

// Arguments are popped in reverse, so the destination is pushed first. The source is measured
// before the destination is touched, which leaves the destination unchanged when the source is too
// long.
W5_FUNCTION(string_copy)
{
    S8 source, destination;
    if (!pop_ints(call, source, destination)) return nullptr;
    const U1 *from = module_string(call, source);
    if (from == nullptr) return nullptr;
    S8 len = bounded_length(from, max_string_len);
    if (len < 0) return module_error(call, "source string overflow!");
    U1 *to = w5_bytes(call, destination, len + 1);
    if (to == nullptr) return nullptr;
    // Both offsets come from the program and may overlap, which memmove allows and memcpy does
    // not.
    std::memmove(to, from, static_cast<size_t>(len) + 1);
    return w5_result(call);
}

// The limit holds for each operand separately, so the joined string may be longer than
// max_string_len.
W5_FUNCTION(string_cat)
{
    S8 source, destination;
    if (!pop_ints(call, source, destination)) return nullptr;
    const U1 *from = module_string(call, source);
    if (from == nullptr) return nullptr;
    S8 source_len = bounded_length(from, max_string_len);
    if (source_len < 0) return module_error(call, "source string overflow!");
    const U1 *to = module_string(call, destination);
    if (to == nullptr) return nullptr;
    S8 destination_len = bounded_length(to, max_string_len);
    if (destination_len < 0) return module_error(call, "destination string overflow!");
    // Writing starts on the old terminator: adding ", world" to "hello" writes 8 bytes from offset
    // 5. Since both lengths are already known, appending "ab" to itself gives "abab".
    U1 *end = w5_bytes(call, w5_add_offset(destination, destination_len), source_len + 1);
    if (end == nullptr) return nullptr;
    std::memmove(end, from, static_cast<size_t>(source_len) + 1);
    return w5_result(call);
}

// Only the sign of the pushed value has a meaning, as strcmp promises no particular size.
W5_FUNCTION(string_compare)
{
    S8 s1, s2;
    if (!pop_ints(call, s2, s1)) return nullptr;
    const char *a = w5_string(call, s1);
    const char *b = w5_string(call, s2);
    if (a == nullptr || b == nullptr) return nullptr;
    w5_push_int(call, std::strcmp(a, b));
    return w5_result(call);
}

W5_FUNCTION(string_search)
{
    S8 s, pattern;
    if (!pop_ints(call, pattern, s)) return nullptr;
    const char *text = w5_string(call, s);
    const char *part = w5_string(call, pattern);
    if (text == nullptr || part == nullptr) return nullptr;
    const char *hit = std::strstr(text, part);
    // A byte position counted from 0; an empty pattern is found at 0.
    w5_push_int(call, hit == nullptr ? -1 : hit - text);
    return w5_result(call);
}

// 0 when s matches the extended regular expression pattern anywhere, 1 when
// not, -1 when the pattern is refused, does not compile or the matcher runs
// out of memory.
static S8 regex_result(const char *s, const char *pattern)
{
    regex_t compiled;
    // The limits must be checked first, because regcomp itself can take exponential time or huge
    // memory. On either failure compiled holds nothing to free, so this path returns without
    // regfree.
    if (!regex_pattern_allowed(pattern) || regcomp(&compiled, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
        // A refused pattern gives two messages: the reason on standard error and this general one
        // on standard output.
        std::printf("string_regex: ERROR can't compile regex: '%s'\n", pattern);
        return -1;
    }
    int status = regexec(&compiled, s, 0, nullptr, 0);
    regfree(&compiled);
    if (status == 0 || status == REG_NOMATCH) return status == 0 ? 0 : 1;
    std::fprintf(stderr, "string_regex: ERROR: matching failed (out of memory): '%s'\n", pattern);
    return -1;
}

W5_FUNCTION(string_regex)
{
    S8 s, pattern;
    if (!pop_ints(call, pattern, s)) return nullptr;
    const char *text = w5_string(call, s);
    const char *expression = w5_string(call, pattern);
    if (text == nullptr || expression == nullptr) return nullptr;
    // A bad pattern is a result, not a failed call: -1 is pushed and the program goes on.
    w5_push_int(call, regex_result(text, expression));
    return w5_result(call);
}
