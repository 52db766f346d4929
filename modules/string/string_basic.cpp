// Length, copy, concatenation, comparison and search of strings.
#include "modules/string/string_module.h"

#include <cstring>
#include <regex.h>

W5_EXPORT U1 *string_len(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 s;
    if (!pop_ints(st, s)) return stack_corrupt("string_len");
    if (!push_int(st, strlen_safe(data + s, max_string_len))) return stack_corrupt("string_len");
    return st.sp;
}

W5_EXPORT U1 *string_copy(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 source, destination;
    if (!pop_ints(st, source, destination)) return stack_corrupt("string_copy");
    S8 len = bounded_length(data + source, max_string_len);
    if (len < 0) return module_error("string_copy", "source string overflow!");
    std::memmove(data + destination, data + source, static_cast<size_t>(len) + 1);
    return st.sp;
}

W5_EXPORT U1 *string_cat(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 source, destination;
    if (!pop_ints(st, source, destination)) return stack_corrupt("string_cat");
    S8 source_len = bounded_length(data + source, max_string_len);
    if (source_len < 0) return module_error("string_cat", "source string overflow!");
    S8 destination_len = bounded_length(data + destination, max_string_len);
    if (destination_len < 0) return module_error("string_cat", "destination string overflow!");
    std::memmove(data + destination + destination_len, data + source, static_cast<size_t>(source_len) + 1);
    return st.sp;
}

W5_EXPORT U1 *string_compare(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 s1, s2;
    if (!pop_ints(st, s2, s1)) return stack_corrupt("string_compare");
    if (!push_int(st, std::strcmp(text_at(data, s1), text_at(data, s2)))) return stack_corrupt("string_compare");
    return st.sp;
}

W5_EXPORT U1 *string_search(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 s, pattern;
    if (!pop_ints(st, pattern, s)) return stack_corrupt("string_search");
    const char *hit = std::strstr(text_at(data, s), text_at(data, pattern));
    if (!push_int(st, hit == nullptr ? -1 : hit - text_at(data, s))) return stack_corrupt("string_search");
    return st.sp;
}

// 0 when s matches the extended regular expression pattern anywhere, 1 when
// not, -1 when the pattern does not compile.
static S8 regex_result(const char *s, const char *pattern)
{
    regex_t compiled;
    if (regcomp(&compiled, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
        std::printf("string_regex: ERROR can't compile regex: '%s'\n", pattern);
        return -1;
    }
    int status = regexec(&compiled, s, 0, nullptr, 0);
    regfree(&compiled);
    return status == 0 ? 0 : 1;
}

W5_EXPORT U1 *string_regex(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 s, pattern;
    if (!pop_ints(st, pattern, s)) return stack_corrupt("string_regex");
    if (!push_int(st, regex_result(text_at(data, s), text_at(data, pattern)))) return stack_corrupt("string_regex");
    return st.sp;
}
