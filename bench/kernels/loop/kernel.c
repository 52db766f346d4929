/* Tight integer loop: s = (s + i) mod 2^28 for i = 0 .. n-1. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    long long n = argc > 1 ? atoll(argv[1]) : 250000000;
    long long s = 0;
    for (long long i = 0; i < n; i++) s = (s + i) & 0xFFFFFFF;
    printf("%lld\n", s);
    return 0;
}
