# Byte-array sieve of Eratosthenes below 1000000, repeated; prints the
# number of primes found over all passes.
import sys

LIMIT = 1000000

def main():
    passes = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    flags = bytearray(LIMIT)
    count = 0
    for _ in range(passes):
        for i in range(LIMIT):
            flags[i] = 0
        for i in range(2, LIMIT):
            if flags[i] == 0:
                count += 1
                for j in range(i * i, LIMIT, i):
                    flags[j] = 1
    print(count)

main()
