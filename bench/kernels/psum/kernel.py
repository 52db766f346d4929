# Sum of an array of 200000 values a[i] = 7i mod 1000, split into `cpus`
# equal slices, each summed `passes` times. The slices are summed one after
# the other: threads would only take turns on the interpreter lock.
import sys

SIZE = 200000

def main():
    cpus = int(sys.argv[1]) if len(sys.argv) > 1 else 4
    passes = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    a = [i * 7 % 1000 for i in range(SIZE)]
    total = 0
    for w in range(cpus):
        lo = w * SIZE // cpus
        hi = (w + 1) * SIZE // cpus
        s = 0
        for _ in range(passes):
            for i in range(lo, hi):
                s += a[i]
        total += s
    print(total)

main()
