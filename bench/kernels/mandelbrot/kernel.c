/* Mandelbrot set over an n x n grid of [-2, 1) x [-1.5, 1.5), at most 200
   iterations per point; prints the sum of the iteration counts. The point
   coordinates are accumulated by repeated addition, as in the other
   versions, so that every version computes bit-identical doubles. */
#include <stdio.h>
#include <stdlib.h>

#define MAX_ITER 200

int main(int argc, char **argv)
{
    long long n = argc > 1 ? atoll(argv[1]) : 1200;
    double step = 3.0 / (double)n;
    long long total = 0;
    double ci = -1.5;
    for (long long y = 0; y < n; y++) {
        double cr = -2.0;
        for (long long x = 0; x < n; x++) {
            double zr = 0.0, zi = 0.0;
            long long k = 0;
            while (k < MAX_ITER) {
                double zr2 = zr * zr, zi2 = zi * zi;
                if (zr2 + zi2 > 4.0) break;
                double t = zr * zi;
                zi = t + t + ci;
                zr = zr2 - zi2 + cr;
                k++;
            }
            total += k;
            cr += step;
        }
        ci += step;
    }
    printf("%lld\n", total);
    return 0;
}
