# Integer matrix multiply C = A x B of n x n matrices, with
# A[i][j] = (i*i + j) mod 17 - 8 and B[i][j] = (i + j*j) mod 13 - 6; prints
# the sum of C[i][j] * (i + 2j + 1). Matrices are flat lists.
import sys

def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 450
    a = [0] * (n * n)
    b = [0] * (n * n)
    c = [0] * (n * n)
    for i in range(n):
        for j in range(n):
            a[i * n + j] = (i * i + j) % 17 - 8
            b[i * n + j] = (i + j * j) % 13 - 6
    check = 0
    for i in range(n):
        row = i * n
        for j in range(n):
            s = 0
            kb = j
            for k in range(row, row + n):
                s += a[k] * b[kb]
                kb += n
            c[row + j] = s
            check += s * (i + 2 * j + 1)
    print(check)

main()
