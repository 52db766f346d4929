#!/usr/bin/env python3
"""Writes an assembly source of about N instructions of one shape to standard output.

Usage: gen_compile_shapes.py SHAPE N   (SHAPE: forward_calls, backward_calls, nested_loops, backward_jumps, service_calls)

The shapes that a compiler pass could get wrong in its cost: N calls of a
subroutine after them, N calls of a place before them (a recursion without
rts), loops nested 4000 deep around a long body (the assembler keeps at most
4096 labels), N conditional jumps back to one place, and N service calls
with every host register in use (each call saves and reloads them). The
programs are compiled, not run.
"""
import sys

DEPTH = 4000
HEADER = [".data", "Q, 1, zero", "@, *, 0", ".dend", ".code", "load zero, 1, 2"]


def shape_lines(shape, n):
    if shape == "forward_calls":
        return [f"jsr :end" for _ in range(n)] + [":end", "rts"]
    if shape == "backward_calls":
        return [":top", "addi 1, 2, 1"] + ["jsr :top" for _ in range(n)]
    if shape == "nested_loops":
        depth = min(DEPTH, n // 4)
        heads = [line for k in range(depth) for line in (f":L{k}", "addi 1, 2, 1")]
        body = ["muli 3, 4, 5" for _ in range(n - 2 * depth)]
        return heads + body + [f"inclsijmpi 1, 2, :L{k}" for k in reversed(range(depth))]
    if shape == "backward_jumps":
        return [":top", "addi 1, 2, 1"] + ["jmpi 1, :top" for _ in range(n)]
    if shape == "service_calls":
        hot = [f"addi {r}, {r}, {r}" for r in range(1, 9)] + [f"addd {r}, {r}, {r}" for r in range(1, 15)]
        return [":hot"] + hot + ["jmp :hot"] + ["intr0 16, 1, 0, 0" for _ in range(n)]
    return None


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit() or int(sys.argv[2]) < 100:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 1
    lines = shape_lines(sys.argv[1], int(sys.argv[2]))
    if lines is None:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 1
    sys.stdout.write("\n".join(HEADER + lines + ["intr0 255, 0, 0, 0", ".cend"]) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
