/* Word count: n bytes of text from a Park-Miller generator (seed 42; each
   number mod 32 gives a letter below 26, a space below 30, else a newline),
   scanned byte by byte for the given number of passes; prints the lines and
   the words counted over all passes. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    long n = argc > 1 ? atol(argv[1]) : 1000000;
    long passes = argc > 2 ? atol(argv[2]) : 300;
    if (n < 1 || n > 1000000) return 1;
    unsigned char *text = malloc(n);
    long long x = 42;
    for (long i = 0; i < n; i++) {
        x = x * 16807 % 2147483647;
        long long c = x % 32;
        text[i] = c < 26 ? 'a' + c : c < 30 ? ' ' : '\n';
    }
    long long lines = 0, words = 0;
    for (long p = 0; p < passes; p++) {
        int in_word = 0;
        for (long i = 0; i < n; i++) {
            unsigned char c = text[i];
            if (c == '\n') {
                lines++;
                in_word = 0;
            } else if (c == ' ') {
                in_word = 0;
            } else if (!in_word) {
                in_word = 1;
                words++;
            }
        }
    }
    printf("%lld %lld\n", lines, words);
    return 0;
}
