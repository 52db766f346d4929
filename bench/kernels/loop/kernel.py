# Tight integer loop: s = (s + i) mod 2^28 for i = 0 .. n-1.
import sys

def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 250000000
    s = 0
    for i in range(n):
        s = (s + i) & 0xFFFFFFF
    print(s)

main()
