/* Quicksort: n integers of a Park-Miller generator (seed 42), sorted by a
   recursive quicksort (middle pivot, Hoare partition; recursion on the
   smaller part, a loop on the larger), repeated for the given rounds on new
   numbers; prints the sum of a[i] * (i mod 1000) mod 1000000007 of the last. */
#include <stdio.h>
#include <stdlib.h>

static void sort(long long *a, long lo, long hi)
{
    while (lo < hi) {
        long long p = a[lo + (hi - lo) / 2];
        long i = lo, j = hi;
        while (i <= j) {
            while (a[i] < p) i++;
            while (a[j] > p) j--;
            if (i <= j) {
                long long t = a[i];
                a[i] = a[j];
                a[j] = t;
                i++;
                j--;
            }
        }
        if (j - lo < hi - i) {
            sort(a, lo, j);
            lo = i;
        } else {
            sort(a, i, hi);
            hi = j;
        }
    }
}

int main(int argc, char **argv)
{
    long n = argc > 1 ? atol(argv[1]) : 2000000;
    int rounds = argc > 2 ? atoi(argv[2]) : 3;
    if (n < 1 || n > 3000000) return 1;
    long long *a = malloc(n * sizeof *a), x = 42, sum = 0;
    for (int round = 0; round < rounds; round++) {
        for (long i = 0; i < n; i++) {
            x = x * 16807 % 2147483647;
            a[i] = x;
        }
        sort(a, 0, n - 1);
        sum = 0;
        for (long i = 0; i < n; i++) sum = (sum + a[i] * (i % 1000)) % 1000000007;
    }
    printf("%lld\n", sum);
    return 0;
}
