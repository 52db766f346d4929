#!/usr/bin/env python3
"""Counts the VM instructions that a benchmark program executes.

Usage: count_vm_instructions.py program.w5asm [program arguments...]

Runs the program on a small reference model of the machine and prints two
lines: the program's own output as it would appear with -q (the checksum),
then "instructions: N", the number of executed instructions summed over
all CPUs. The model covers the language and the opcodes that the kernels
in bench/kernels use; a CPU started with interrupt 1 runs to its end at
once, which gives the same total as long as the CPUs only meet under the
data lock, as the kernels do. It is meant for small sizes: it executes a
few million instructions per second.
"""
import math
import struct
import sys

MASK = (1 << 64) - 1
ELEMENT_SIZE = {"B": 1, "W": 2, "D": 4, "Q": 8, "F": 8}


class ModelError(Exception):
    pass


def wrap(v):
    v &= MASK
    return v - (1 << 64) if v >> 63 else v


def number(text):
    """A decimal integer or a double of the language (the forms the kernels use)."""
    if text.count(".") == 1:
        return float(text)
    if any(c in "ABCDEF" for c in text):
        return int(text, 16)
    try:
        return int(text, 10)
    except ValueError:
        raise ModelError(f"number form not covered by the model: {text!r}") from None


def split_args(line):
    args, i, n = [], 0, len(line)
    while i < n:
        while i < n and line[i] == " ":
            i += 1
        if i >= n:
            break
        if line[i] == '"':
            end = line.find('"', i + 1)
            end = n if end < 0 else end
            args.append(line[i:end].replace("@@q", '"').replace("@@c", ","))
            i = end + 1
            continue
        start = i
        while i < n and line[i] not in " ,":
            i += 1
        args.append(line[start:i])
        i += 1
    return args


class Program:
    def __init__(self, path):
        self.data = bytearray()
        self.variables = {}   # name -> offset
        self.code = []        # (mnemonic, args)
        self.labels = {}      # name -> instruction index
        self._read(path)
        self.decoded = [(op, self._decode(op, args)) for op, args in self.code]

    def _decode(self, op, args):
        """Operands as numbers: labels as instruction indexes, variables as
        data addresses (with the offset added where the opcode has one)."""
        if op in ("load", "loada", "loadd"):
            return (self.variables[args[0]] + number(args[1]), int(args[2]))
        if op in ("intr0", "intr1"):
            return tuple(number(a) for a in args)
        return tuple(self.labels[a] if a.startswith(":") else int(a) for a in args)

    def _read(self, path):
        section = None
        last = None
        with open(path, encoding="utf-8") as f:
            for raw in f:
                line = raw.rstrip("\r\n").replace("\t", " ")
                if "//" in line or not line.strip():
                    continue
                if line.startswith((".data", ".dend", ".code", ".cend")):
                    section = line[:5]
                    continue
                if section == ".data":
                    last = self._data_line(split_args(line), last)
                elif section == ".code":
                    args = split_args(line)
                    if args[0].startswith(":"):
                        self.labels[args[0]] = len(self.code)
                    else:
                        self.code.append((args[0], args[1:]))

    def _data_line(self, args, last):
        """last: (element kind, offset of the variable, offset of the next
        element while a value list is open, else None)."""
        if args[0] != "@":
            size = number(args[1]) * ELEMENT_SIZE[args[0][0]]
            offset = len(self.data)
            self.variables.setdefault(args[2], offset)
            self.data.extend(bytes(size))
            return (args[0][0], offset, None)
        kind, offset, at = last
        if at is None and len(args) == 3:
            self._store(kind, offset, args[2])
            return last
        values, at = (args[1:], at) if at is not None else (args[2:], offset)
        for value in values:
            if value.startswith(";"):
                return (kind, offset, None)
            at = self._store(kind, at, value)
        return (kind, offset, at)

    def _store(self, kind, offset, value):
        """Stores one value at offset; returns the offset after it."""
        if value.startswith('"'):
            text = value[1:].encode() + b"\0"
            self.data[offset:offset + len(text)] = text
            return offset + len(text)
        if isinstance(number(value), float):
            self.data[offset:offset + 8] = struct.pack("<d", number(value))
            return offset + 8
        width = ELEMENT_SIZE[kind]
        if kind != "F":
            self.data[offset:offset + width] = (number(value) & ((1 << (8 * width)) - 1)).to_bytes(width, "little")
        return offset + width


class Machine:
    def __init__(self, program, args, max_cpu=9, stack_size=64000):
        self.p = program
        self.args = args
        self.max_cpu = max_cpu
        self.data = program.data + bytearray(max_cpu * stack_size)
        self.out = []
        self.count = 0
        self.free_cpus = max_cpu - 1
        self.ended = False
        self.modules = {}  # slot: module name
        self.functions = {}  # (slot, number): (module name, function name)

    def run_cpu(self, start, stack):
        regi = [0] * 256
        regd = [0.0] * 256
        calls = []
        data, code = self.data, self.p.decoded
        pc = start
        count = 0
        try:
            while True:
                op, a = code[pc]
                count += 1
                pc += 1
                if op in INT_OPS:
                    regi[a[2]] = INT_OPS[op](regi[a[0]], regi[a[1]])
                elif op == "inclsijmpi":
                    x = a[0]
                    regi[x] = wrap(regi[x] + 1)
                    if regi[x] < regi[a[1]]:
                        pc = a[2]
                elif op == "jmpi":
                    if regi[a[0]]:
                        pc = a[1]
                elif op in DOUBLE_OPS:
                    regd[a[2]] = DOUBLE_OPS[op](regd[a[0]], regd[a[1]])
                elif op in DOUBLE_COMPARE:
                    regi[a[2]] = 1 if DOUBLE_COMPARE[op](regd[a[0]], regd[a[1]]) else 0
                elif op in WIDTH:
                    at = regi[a[0]] + regi[a[1]]
                    width = WIDTH[op]
                    regi[a[2]] = int.from_bytes(data[at:at + width], "little", signed=width == 8)
                elif op in PULL_WIDTH:
                    at = regi[a[1]] + regi[a[2]]
                    width = PULL_WIDTH[op]
                    data[at:at + width] = (regi[a[0]] & ((1 << (8 * width)) - 1)).to_bytes(width, "little")
                elif op == "pushd":
                    regd[a[2]] = struct.unpack_from("<d", data, regi[a[0]] + regi[a[1]])[0]
                elif op == "pulld":
                    struct.pack_into("<d", data, regi[a[1]] + regi[a[2]], regd[a[0]])
                elif op == "load":
                    regi[a[1]] = a[0]
                elif op == "loada":
                    regi[a[1]] = int.from_bytes(data[a[0]:a[0] + 8], "little", signed=True)
                elif op == "loadd":
                    regd[a[1]] = struct.unpack_from("<d", data, a[0])[0]
                elif op == "loadl":
                    regi[a[1]] = a[0]
                elif op == "movi":
                    regi[a[1]] = regi[a[0]]
                elif op == "movd":
                    regd[a[1]] = regd[a[0]]
                elif op == "noti":
                    regi[a[1]] = 0 if regi[a[0]] else 1
                elif op == "jmp":
                    pc = a[0]
                elif op == "decgrijmpi":
                    x = a[0]
                    regi[x] = wrap(regi[x] - 1)
                    if regi[x] > regi[a[1]]:
                        pc = a[2]
                elif op == "jsr":
                    calls.append(pc)
                    pc = a[0]
                elif op == "rts":
                    pc = calls.pop()
                elif op in ("stpushi", "stpushb"):
                    v = regi[a[0]]
                    stack.append(v & 0xFF if op == "stpushb" else v)
                elif op in ("stpopi", "stpopb"):
                    regi[a[0]] = stack.pop()
                elif op == "stpushd":
                    stack.append(regd[a[0]])
                elif op == "stpopd":
                    regd[a[0]] = stack.pop()
                elif op == "intr0":
                    if not self._intr0(a[0], a[1:], regi, regd, stack):
                        return count
                elif op == "intr1":
                    if not self._intr1(a[0], a[1], regi, stack):
                        return count
                else:
                    raise ModelError(f"opcode not covered by the model: {op}")
        finally:
            self.count += count

    def _string(self, at):
        return self.data[at:self.data.index(0, at)].decode()

    def _intr0(self, n, r, regi, regd, stack):
        if n == 0:
            self.modules[regi[r[1]]] = self._string(regi[r[0]])
        elif n == 2:
            self.functions[(regi[r[0]], regi[r[1]])] = (self.modules[regi[r[0]]], self._string(regi[r[2]]))
        elif n == 3:
            function = self.functions[(regi[r[0]], regi[r[1]])]
            if function not in MODULE_FUNCTIONS:
                raise ModelError(f"module function not covered by the model: {function}")
            MODULE_FUNCTIONS[function](stack)
        elif n == 4:
            self.out.append(str(regi[r[0]]))
        elif n == 5:
            self.out.append("%.10f" % regd[r[0]])
        elif n == 6:
            self.out.append(self._string(regi[r[0]]))
        elif n == 7:
            self.out.append("\n")
        elif n == 12:
            regi[r[0]] = len(self.args)
        elif n == 13:
            text = self.args[regi[r[0]]].encode()[:255] + b"\0"
            at = regi[r[1]]
            self.data[at:at + len(text)] = text
        elif n == 15:
            regi[r[0]] = self.max_cpu
        elif n == 255:
            return False
        else:
            raise ModelError(f"interrupt 0 function not covered by the model: {n}")
        return True

    def _intr1(self, n, r, regi, stack):
        if n == 0:
            if self.free_cpus == 0:
                raise ModelError("no free CPU")
            self.free_cpus -= 1
            self.out.append(f"current CPU: 0, starts new CPU: {self.max_cpu - 1 - self.free_cpus}\n")
            self.run_cpu(regi[r], list(stack))
            self.free_cpus += 1
        elif n == 1:
            self.out.append("JOINING THREADS...\n")
        elif n in (2, 3):
            pass
        elif n == 255:
            return False
        else:
            raise ModelError(f"interrupt 1 function not covered by the model: {n}")
        return True


def truncated_quotient(x, y):
    q = abs(x) // abs(y)
    return wrap(q if (x < 0) == (y < 0) else -q)


INT_OPS = {
    "addi": lambda x, y: wrap(x + y),
    "subi": lambda x, y: wrap(x - y),
    "muli": lambda x, y: wrap(x * y),
    "divi": truncated_quotient,
    "modi": lambda x, y: wrap(x - truncated_quotient(x, y) * y),
    "smuli": lambda x, y: wrap(x << y),
    "sdivi": lambda x, y: x >> y,
    "bandi": lambda x, y: x & y,
    "bori": lambda x, y: x | y,
    "bxori": lambda x, y: x ^ y,
    "andi": lambda x, y: 1 if x and y else 0,
    "ori": lambda x, y: 1 if x or y else 0,
    "eqi": lambda x, y: 1 if x == y else 0,
    "neqi": lambda x, y: 1 if x != y else 0,
    "gri": lambda x, y: 1 if x > y else 0,
    "lsi": lambda x, y: 1 if x < y else 0,
    "greqi": lambda x, y: 1 if x >= y else 0,
    "lseqi": lambda x, y: 1 if x <= y else 0,
}
WIDTH = {"pushb": 1, "pushw": 2, "pushdw": 4, "pushqw": 8}
PULL_WIDTH = {"pullb": 1, "pullw": 2, "pulldw": 4, "pullqw": 8}
# Module functions on the model's data stack (a list of values).
MODULE_FUNCTIONS = {
    ("w5math", "sqrtdouble"): lambda stack: stack.append(math.sqrt(stack.pop())),
}
DOUBLE_OPS = {
    "addd": lambda x, y: x + y,
    "subd": lambda x, y: x - y,
    "muld": lambda x, y: x * y,
    "divd": lambda x, y: x / y,
}
DOUBLE_COMPARE = {
    "eqd": lambda x, y: x == y,
    "neqd": lambda x, y: x != y,
    "grd": lambda x, y: x > y,
    "lsd": lambda x, y: x < y,
    "greqd": lambda x, y: x >= y,
    "lseqd": lambda x, y: x <= y,
}


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[2])
        return 1
    try:
        machine = Machine(Program(sys.argv[1]), sys.argv[2:])
        machine.run_cpu(0, [])
    except (ModelError, OSError, KeyError, IndexError, ValueError) as e:
        print(f"count_vm_instructions: ERROR: {e}", file=sys.stderr)
        return 1
    sys.stdout.write("".join(machine.out))
    print(f"instructions: {machine.count}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
