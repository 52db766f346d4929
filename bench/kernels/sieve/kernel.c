/* Byte-array sieve of Eratosthenes below `limit` (at most 1000000),
   repeated; prints the number of primes found over all passes. */
#include <stdio.h>
#include <stdlib.h>

#define MAX_LIMIT 1000000

static unsigned char flags[MAX_LIMIT];

int main(int argc, char **argv)
{
    long long passes = argc > 1 ? atoll(argv[1]) : 40;
    long long limit = argc > 2 ? atoll(argv[2]) : MAX_LIMIT;
    if (limit < 2 || limit > MAX_LIMIT) {
        fprintf(stderr, "limit must be 2 to %d\n", MAX_LIMIT);
        return 1;
    }
    long long count = 0;
    for (long long p = 0; p < passes; p++) {
        for (long long i = 0; i < limit; i++) flags[i] = 0;
        for (long long i = 2; i < limit; i++) {
            if (flags[i]) continue;
            count++;
            for (long long j = i * i; j < limit; j += i) flags[j] = 1;
        }
    }
    printf("%lld\n", count);
    return 0;
}
