/*
 * Reads a line character by character and looks one character past a line end, so that a mixed
 * pair is consumed whole.
 */
#include "lib-func/line_reader.h"

U1 *fgets_uni(U1 *buf, S8 len, FILE *f)
{
    const S8 max = len - 2;
    int c = std::getc(f);
    if (c == EOF) return nullptr;
    S8 stored = 0;
    while (c != EOF) {
        if (stored >= max) {
            // The character that no longer fits goes back and starts the next piece.
            std::ungetc(c, f);
            break;
        }
        if (c == '\n' || c == '\r') {
            buf[stored++] = '\n';
            int partner = c == '\n' ? '\r' : '\n';
            int next = std::getc(f);
            if (next != partner && next != EOF) std::ungetc(next, f);
            break;
        }
        buf[stored++] = static_cast<U1>(c);
        c = std::getc(f);
    }
    buf[stored] = 0;
    return buf;
}
