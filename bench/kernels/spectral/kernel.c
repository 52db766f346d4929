/* Spectral norm of the infinite matrix A(i, j) = 1 / ((i + j)(i + j + 1) / 2
   + i + 1), cut to n x n: ten rounds of the power method on A^T A; prints
   the estimate. A is a function called in the inner loops. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static double A(double i, double j)
{
    double ij = i + j;
    return 1.0 / (ij * (ij + 1.0) * 0.5 + i + 1.0);
}

static void times(long n, const double *v, double *out, int transposed)
{
    double di = 0.0;
    for (long i = 0; i < n; i++, di += 1.0) {
        double s = 0.0, dj = 0.0;
        for (long j = 0; j < n; j++, dj += 1.0) s += (transposed ? A(dj, di) : A(di, dj)) * v[j];
        out[i] = s;
    }
}

static void times_transposed_times(long n, const double *v, double *out, double *tmp)
{
    times(n, v, tmp, 0);
    times(n, tmp, out, 1);
}

int main(int argc, char **argv)
{
    long n = argc > 1 ? atol(argv[1]) : 3000;
    double *u = malloc(n * sizeof *u), *v = malloc(n * sizeof *v), *tmp = malloc(n * sizeof *tmp);
    for (long i = 0; i < n; i++) u[i] = 1.0;
    for (int round = 0; round < 10; round++) {
        times_transposed_times(n, u, v, tmp);
        times_transposed_times(n, v, u, tmp);
    }
    double vbv = 0.0, vv = 0.0;
    for (long i = 0; i < n; i++) {
        vbv += u[i] * v[i];
        vv += v[i] * v[i];
    }
    printf("%.10f\n", sqrt(vbv / vv));
    return 0;
}
