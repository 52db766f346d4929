/* Fannkuch: every permutation of 0 .. n-1 in the order of the counting
   method; for each, the flips of its prefix until 0 comes first. Prints the
   checksum (flips added for even, subtracted for odd permutation numbers)
   times 100 plus the most flips, of the last of the given number of rounds. */
#include <stdio.h>
#include <stdlib.h>

static long long fannkuch(int n)
{
    int perm[12], perm1[12], count[12];
    long long checksum = 0, permutation = 0;
    int most = 0, r = n;
    for (int i = 0; i < n; i++) perm1[i] = i;
    for (;;) {
        while (r != 1) {
            count[r - 1] = r;
            r--;
        }
        for (int i = 0; i < n; i++) perm[i] = perm1[i];
        int flips = 0, k;
        while ((k = perm[0]) != 0) {
            for (int i = 0, j = k; i < j; i++, j--) {
                int t = perm[i];
                perm[i] = perm[j];
                perm[j] = t;
            }
            flips++;
        }
        if (flips > most) most = flips;
        checksum += permutation % 2 == 0 ? flips : -flips;
        for (;;) {
            if (r == n) return checksum * 100 + most;
            int first = perm1[0];
            for (int i = 0; i < r; i++) perm1[i] = perm1[i + 1];
            perm1[r] = first;
            count[r]--;
            if (count[r] > 0) break;
            r++;
        }
        permutation++;
    }
}

int main(int argc, char **argv)
{
    int n = argc > 1 ? atoi(argv[1]) : 10;
    int rounds = argc > 2 ? atoi(argv[2]) : 2;
    if (n < 1 || n > 12) return 1;
    long long result = 0;
    for (int k = 0; k < rounds; k++) result = fannkuch(n);
    printf("%lld\n", result);
    return 0;
}
