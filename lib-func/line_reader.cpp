#include "lib-func/line_reader.h"

// The stream is its reader's alone: each character is read without taking
// the stream's lock (which a stream over memory would take every time).
U1 *fgets_uni(U1 *buf, S8 len, FILE *f)
{
    const S8 max = len - 2;
    int c = getc_unlocked(f);
    if (c == EOF) return nullptr;
    S8 stored = 0;
    while (c != EOF) {
        if (stored >= max) {
            std::ungetc(c, f);
            break;
        }
        if (c == '\n' || c == '\r') {
            buf[stored++] = '\n';
            int partner = c == '\n' ? '\r' : '\n';
            int next = getc_unlocked(f);
            if (next != partner && next != EOF) std::ungetc(next, f);
            break;
        }
        buf[stored++] = static_cast<U1>(c);
        c = getc_unlocked(f);
    }
    buf[stored] = 0;
    return buf;
}
