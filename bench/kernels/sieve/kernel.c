/* Byte-array sieve of Eratosthenes below 1000000, repeated; prints the
   number of primes found over all passes. */
#include <stdio.h>
#include <stdlib.h>

#define LIMIT 1000000

static unsigned char flags[LIMIT];

int main(int argc, char **argv)
{
    long long passes = argc > 1 ? atoll(argv[1]) : 20;
    long long count = 0;
    for (long long p = 0; p < passes; p++) {
        for (long long i = 0; i < LIMIT; i++) flags[i] = 0;
        for (long long i = 2; i < LIMIT; i++) {
            if (flags[i]) continue;
            count++;
            for (long long j = i * i; j < LIMIT; j += i) flags[j] = 1;
        }
    }
    printf("%lld\n", count);
    return 0;
}
