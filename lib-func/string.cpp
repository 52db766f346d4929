/*
 * Measures text with strlen_safe before searching or changing it; its 0 for a string over 512
 * characters makes those functions treat such text as empty.
 */
#include "lib-func/string.h"

#include <cstdlib>
#include <cstring>

S8 strlen_safe(const U1 *s, int max)
{
    S8 n = 0;
    while (s[n] != 0) {
        n++;
        if (n > max) return 0;
    }
    return n;
}

S2 searchstr(const U1 *s, const U1 *t, S2 start, S2 /*end*/, U1 /*case_flag*/)
{
    S8 from = start > 0 ? start : 0;
    S8 slen = strlen_safe(s, 512);
    S8 tlen = strlen_safe(t, 512);
    if (from > slen || tlen == 0) return -1;
    const void *hit = memmem(s + from, static_cast<size_t>(slen - from), t, static_cast<size_t>(tlen));
    if (hit == nullptr) return -1;
    // The result is relative to from: "world" sits at 6 in "hello world", so a start of 2 gives 4.
    return static_cast<S2>(static_cast<const U1 *>(hit) - (s + from));
}

void convtabs(U1 *s)
{
    S8 n = strlen_safe(s, 512);
    for (S8 i = 0; i < n; i++) {
        if (s[i] == '\t') s[i] = ' ';
    }
}

S2 strip_end_commas(U1 *s)
{
    if (s[0] == '@') return 0;
    S8 n = strlen_safe(s, 512);
    // One character must follow the pair: "a, b, \n" has n = 7, so s[4] becomes 0 and "a, b"
    // remains.
    if (n >= 3 && s[n - 3] == ',' && s[n - 2] == ' ') s[n - 3] = 0;
    return 1;
}

const char *get_home()
{
    return std::getenv("HOME");
}
