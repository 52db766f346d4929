#!/usr/bin/env python3
"""Writes an assembly source of exactly N lines to standard output.

Usage: gen_asm_lines.py N   (N at least 100)

The source declares a few variables and then fills the code section with a
rotating mix of instructions of every argument kind (registers, data
addresses, offsets, labels, byte values), with a label definition every few
hundred lines and forward jumps to the next label. Jumps test register 0,
which the program never writes, so they are never taken, and the program
ends with interrupt 0 function 255: the object file also runs.
"""
import sys

HEADER = [
    ".data",
    "Q, 1, zero",
    "@, 0, 0",
    "Q, 64, table",
    "@, 8, 0",
    "F, 8, values",
    "@, 520, 1.5",
    ".dend",
    ".code",
]
FOOTER = ["intr0 255, 0, 0, 0", ".cend"]
MAX_LABELS = 4000

TEMPLATES = [
    "addi {a}, {b}, {c}",
    "muli {a}, {b}, {c}",
    "load table, {off}, {a}",
    "loada table, {off}, {b}",
    "loadd values, 8, {c}",
    "movi {a}, {c}",
    "addd {a}, {b}, {c}",
    "lsi {a}, {b}, {c}",
    "jmpi 0, {label}",
    "stpushi {a}",
    "stpopi {b}",
    "bxori {a}, {b}, {c}",
    "subi {b}, {a}, {c}",
    "pushqw 0, 0, {c}",
]


def main():
    if len(sys.argv) != 2 or not sys.argv[1].isdigit() or int(sys.argv[1]) < 100:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 1
    total = int(sys.argv[1])
    body = total - len(HEADER) - len(FOOTER)
    interval = max(500, -(-body // MAX_LABELS))
    out = sys.stdout
    out.write("\n".join(HEADER) + "\n")
    labels = -(-body // interval)
    chunk = []
    label = 0
    k = 0
    for i in range(body):
        if i % interval == 0:
            chunk.append(f":L{label}")
            label += 1
            continue
        # Registers 1 to 200 (register 0 stays 0); loads are indexed into
        # the 64-element table, pushqw reads at data address 0. The mix runs
        # over instruction lines only, so every stpopi follows its stpushi.
        template = TEMPLATES[k % len(TEMPLATES)]
        r = k % 200 + 1
        a, b, c = r, (r * 7) % 200 + 1, (r * 13) % 200 + 1
        target = label if label < labels else label - 1
        chunk.append(template.format(a=a, b=b, c=c, off=(k % 64) * 8, label=f":L{target}"))
        k += 1
        if len(chunk) >= 65536:
            out.write("\n".join(chunk) + "\n")
            chunk = []
    if chunk:
        out.write("\n".join(chunk) + "\n")
    out.write("\n".join(FOOTER) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
