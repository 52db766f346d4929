/* CRC-32 (reflected, polynomial 0xEDB88320), table-driven, over a buffer of
   n bytes of a Park-Miller generator (seed 42, each number mod 256), passed
   over the given number of times as one stream; prints the CRC. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    long n = argc > 1 ? atol(argv[1]) : 1000000;
    long passes = argc > 2 ? atol(argv[2]) : 200;
    if (n < 1 || n > 1000000) return 1;
    unsigned long long table[256];
    for (int i = 0; i < 256; i++) {
        unsigned long long c = (unsigned long long)i;
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    unsigned char *buffer = malloc(n);
    long long x = 42;
    for (long i = 0; i < n; i++) {
        x = x * 16807 % 2147483647;
        buffer[i] = (unsigned char)(x % 256);
    }
    unsigned long long crc = 0xFFFFFFFF;
    for (long p = 0; p < passes; p++)
        for (long i = 0; i < n; i++) crc = table[(crc ^ buffer[i]) & 0xFF] ^ (crc >> 8);
    printf("%llu\n", crc ^ 0xFFFFFFFF);
    return 0;
}
