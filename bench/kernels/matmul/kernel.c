/* Integer matrix multiply C = A x B of n x n 64-bit matrices, with
   A[i][j] = (i*i + j) mod 17 - 8 and B[i][j] = (i + j*j) mod 13 - 6; prints
   the sum of C[i][j] * (i + 2j + 1). */
#include <stdio.h>
#include <stdlib.h>

#define MAX_N 450

static long long a[MAX_N * MAX_N], b[MAX_N * MAX_N], c[MAX_N * MAX_N];

int main(int argc, char **argv)
{
    long long n = argc > 1 ? atoll(argv[1]) : 450;
    if (n < 1 || n > MAX_N) {
        fprintf(stderr, "size must be 1 to %d\n", MAX_N);
        return 1;
    }
    for (long long i = 0; i < n; i++)
        for (long long j = 0; j < n; j++) {
            a[i * n + j] = (i * i + j) % 17 - 8;
            b[i * n + j] = (i + j * j) % 13 - 6;
        }
    long long check = 0;
    for (long long i = 0; i < n; i++)
        for (long long j = 0; j < n; j++) {
            long long s = 0;
            for (long long k = 0; k < n; k++) s += a[i * n + k] * b[k * n + j];
            c[i * n + j] = s;
            check += s * (i + 2 * j + 1);
        }
    printf("%lld\n", check);
    return 0;
}
