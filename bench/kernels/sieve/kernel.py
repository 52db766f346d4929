# Byte-array sieve of Eratosthenes below `limit` (at most 1000000),
# repeated; prints the number of primes found over all passes.
import sys

def main():
    passes = int(sys.argv[1]) if len(sys.argv) > 1 else 40
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    flags = bytearray(limit)
    count = 0
    for _ in range(passes):
        for i in range(limit):
            flags[i] = 0
        for i in range(2, limit):
            if flags[i] == 0:
                count += 1
                for j in range(i * i, limit, i):
                    flags[j] = 1
    print(count)

main()
