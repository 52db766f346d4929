# Mandelbrot set over an n x n grid of [-2, 1) x [-1.5, 1.5), at most 200
# iterations per point; prints the sum of the iteration counts.
import sys

MAX_ITER = 200

def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1200
    step = 3.0 / n
    total = 0
    ci = -1.5
    for _ in range(n):
        cr = -2.0
        for _ in range(n):
            zr = zi = 0.0
            k = 0
            while k < MAX_ITER:
                zr2 = zr * zr
                zi2 = zi * zi
                if zr2 + zi2 > 4.0:
                    break
                t = zr * zi
                zi = t + t + ci
                zr = zr2 - zi2 + cr
                k += 1
            total += k
            cr += step
        ci += step
    print(total)

main()
