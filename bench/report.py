#!/usr/bin/env python3
"""Prints the tables of a benchmark run from the files that bench/run.sh
left in its work directory, and judges the targets.

Usage: report.py WORKDIR SECTION...   (sections: kernels hello callgrind compile asm debugger)

WORKDIR/<case>.json      hyperfine results of one kernel case
WORKDIR/psum-scaling.json  hyperfine results of w5vm's psum on 1, 2, 4 CPUs
WORKDIR/hello-<n>.json   hyperfine results of the rounds of the hello comparison
WORKDIR/psum-scaling-J.json  the same with -J
WORKDIR/callgrind-J.txt  as callgrind.txt, for the VM with -J
WORKDIR/compile.txt      lines "shape instructions milliseconds machine-code-bytes steps"
WORKDIR/callgrind.txt    lines "case vm1 host1 vm2 host2": executed VM
                         instructions and host instructions (callgrind) of
                         the VM at a small and a larger size
WORKDIR/asm.json         hyperfine results of w5asm on 1 and 2 million lines
WORKDIR/debugger-<case>.json  hyperfine results of one kernel case under w5vm,
                         under w5db without breakpoints and with a watchpoint
"""
import json
import math
import os
import statistics
import sys

CASES = ["loop", "fib", "sieve", "mandelbrot", "matmul", "psum-1", "psum-2", "psum-4",
         "nbody", "spectral", "fannkuch", "quicksort", "crc32", "wordcount"]
RUNNERS = ["w5vm", "w5vm -J", "gcc -O2", "lua5.4", "luajit -joff", "luajit", "python3"]


def medians(path):
    with open(path, encoding="utf-8") as f:
        results = json.load(f)["results"]
    return {r["command"]: r["median"] for r in results}


def verdict(ok):
    return "met" if ok else "NOT met"


def cell(m, runner, scale=1.0, form="%.3f"):
    """A median (divided by scale), or "-" for a runner without a version of the kernel."""
    return form % (m[runner] / scale) if runner in m else "-"


def table(header, rows):
    widths = [max(len(str(x)) for x in col) for col in zip(header, *rows)]
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    print()


def kernels(work):
    data = {c: medians(os.path.join(work, c + ".json")) for c in CASES if os.path.exists(os.path.join(work, c + ".json"))}
    if not data:
        print("no kernel results\n")
        return
    print("Medians in seconds (hyperfine):\n")
    table(["kernel"] + RUNNERS, [[c] + [cell(m, r) for r in RUNNERS] for c, m in data.items()])
    print("Ratio of each median to w5vm's (above 1: w5vm is faster):\n")
    table(["kernel"] + RUNNERS[1:], [[c] + [cell(m, r, m["w5vm"], "%.2f") for r in RUNNERS[1:]] for c, m in data.items()])
    others = [r for r in RUNNERS if r != "w5vm -J"]
    print("Ratio of each median to w5vm -J's (above 1: w5vm -J is faster):\n")
    table(["kernel"] + others, [[c] + [cell(m, r, m["w5vm -J"], "%.2f") for r in others] for c, m in data.items()])

    print("Targets:")
    single = [c for c in data if c != "psum-2" and c != "psum-4"]
    ran = lambda runner: all(runner in data[c] for c in single)  # not left out by BENCH_SKIP
    if ran("lua5.4"):
        lua = {c: data[c]["lua5.4"] / data[c]["w5vm"] for c in single}
        below = [f"{c} {lua[c]:.2f}" for c in single if lua[c] < 1.5]
        print(f"- w5vm at least 1.5x as fast as lua5.4 on every kernel: {verdict(not below)} "
              f"({'below 1.5: ' + ', '.join(below) if below else 'lowest ratio %.2f' % min(lua.values())})")
    if ran("luajit -joff"):
        geo = math.exp(sum(math.log(data[c]["luajit -joff"] / data[c]["w5vm"]) for c in single) / len(single))
        print(f"- w5vm at least as fast as luajit -joff over all kernels (geometric mean): {verdict(geo >= 1.0)} "
              f"(geometric mean of ratios {geo:.2f} over {', '.join(single)})")
    for name, label in (("psum-scaling.json", "w5vm"), ("psum-scaling-J.json", "w5vm -J")):
        scaling = os.path.join(work, name)
        if not os.path.exists(scaling):
            continue
        m = medians(scaling)
        speedup, two = m["1"] / m["4"], m["1"] / m["2"]
        cpus = os.cpu_count() or 1
        note = "" if cpus >= 4 else f"; this machine has only {cpus} CPUs"
        print(f"- {label}: parallel sum at least 3.5x faster on 4 CPUs than on 1: {verdict(speedup >= 3.5)} "
              f"(speed-up {speedup:.2f}, 2 CPUs: {two:.2f}; medians {m['1']:.3f} s, {m['2']:.3f} s, "
              f"{m['4']:.3f} s{note})")
    native = {c: data[c]["w5vm"] / data[c]["w5vm -J"] for c in single}
    geo_native = math.exp(sum(math.log(v) for v in native.values()) / len(native))
    slower = [c for c in single if native[c] < 1.0]
    print(f"- w5vm -J at least 4x as fast as w5vm (geometric mean), no kernel slower: "
          f"{verdict(geo_native >= 4.0 and not slower)} (geometric mean {geo_native:.2f}; "
          + ", ".join(f"{c} {native[c]:.2f}" for c in single) + ")")
    if ran("luajit"):
        jit = {c: data[c]["luajit"] / data[c]["w5vm -J"] for c in single}
        behind = [f"{c} {jit[c]:.2f}" for c in single if jit[c] < 1.0]
        print(f"- w5vm -J at least as fast as luajit on every kernel: {verdict(not behind)} "
              f"({'behind: ' + ', '.join(behind) if behind else 'lowest ratio %.2f' % min(jit.values())})")
    to_gcc = {c: data[c]["w5vm -J"] / data[c]["gcc -O2"] for c in single}
    gcc = math.exp(sum(math.log(v) for v in to_gcc.values()) / len(to_gcc))
    print(f"- w5vm -J within 1.25x of gcc -O2 (geometric mean): {verdict(gcc <= 1.25)} "
          f"(w5vm -J takes {gcc:.2f} times as long)")
    over = [f"{c} {to_gcc[c]:.2f}" for c in single if to_gcc[c] > 1.5]
    print(f"- w5vm -J no kernel over 1.5x gcc -O2: {verdict(not over)} "
          f"({'over: ' + ', '.join(over) if over else 'highest %.2f' % max(to_gcc.values())})")
    print()


def hello(work):
    times = {}
    for name in sorted(os.listdir(work)):
        if name.startswith("hello-") and name.endswith(".json"):
            with open(os.path.join(work, name), encoding="utf-8") as f:
                for r in json.load(f)["results"]:
                    times.setdefault(r["command"], []).extend(r["times"])
    vm, lua = statistics.median(times["w5vm"]), statistics.median(times["lua5.4"])
    native = statistics.median(times["w5vm -J"]) if "w5vm -J" in times else None
    print(f"Whole run of a hello program (median of {len(times['w5vm'])} runs each, in alternating rounds):\n")
    rows = [["w5vm hello -q", "%.2f" % (vm * 1000)]]
    if native is not None:
        rows.append(["w5vm hello -q -J", "%.2f" % (native * 1000)])
    table(["command", "median ms"], rows + [["lua5.4 -e 'print(1)'", "%.2f" % (lua * 1000)]])
    print(f"Target: hello no slower than lua5.4 -e 'print(1)': {verdict(vm <= lua)} (ratio {vm / lua:.2f})")
    if native is not None:
        # Within the spread of a millisecond-long run: 2 per cent.
        print(f"Target: hello with -J no slower than without: {verdict(native <= vm * 1.02)} (ratio {native / vm:.3f})")
    print()


def per_instruction(path):
    rows, costs = [], {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            case, vm1, host1, vm2, host2 = line.split()
            vm1, host1, vm2, host2 = int(vm1), int(host1), int(vm2), int(host2)
            costs[case] = (host2 - host1) / (vm2 - vm1)
            rows.append([case, vm2, host2, "%.2f" % (host2 / vm2), "%.2f" % costs[case]])
    return rows, costs


def callgrind(work):
    header = ["kernel", "VM instructions", "host instructions", "whole run", "per VM instruction"]
    rows, costs = per_instruction(os.path.join(work, "callgrind.txt"))
    print("Host instructions per executed VM instruction (callgrind, at two sizes):\n")
    table(header, rows)
    if "loop" in costs:
        print(f"Target: the integer loop costs at most 6 host instructions per VM instruction: "
              f"{verdict(costs['loop'] <= 6.0)} ({costs['loop']:.2f})\n")
    native_path = os.path.join(work, "callgrind-J.txt")
    if os.path.exists(native_path):
        rows, costs = per_instruction(native_path)
        print("The same with -J:\n")
        table(header, rows)
        worst = max(costs, key=costs.get)
        print(f"Target: -J costs at most 3 host instructions per VM instruction on every kernel: "
              f"{verdict(costs[worst] <= 3.0)} (highest: {worst} {costs[worst]:.2f})\n")


def compile_time(work):
    rows = []
    with open(os.path.join(work, "compile.txt"), encoding="utf-8") as f:
        for line in f:
            shape, n, ms, code_bytes, steps = line.split()
            rows.append((shape, int(n), float(ms), int(code_bytes), int(steps)))
    print("Compile time of -J (fastest of 10 rounds), by shape of program:\n")
    table(["shape", "instructions", "milliseconds", "ms per 1,000 instructions", "machine code bytes per instruction",
           "steps per instruction"],
          [[shape, n, "%.3f" % ms, "%.3f" % (ms * 1000 / n), "%.1f" % (b / n), "%.2f" % (st / n)]
           for shape, n, ms, b, st in rows])
    worst = max(rows, key=lambda r: r[2] / r[1])
    print(f"Target: at most 1 ms per 1,000 instructions for every shape and size: "
          f"{verdict(worst[2] * 1000 / worst[1] <= 1.0)} (highest {worst[2] * 1000 / worst[1]:.3f} ms per 1,000, "
          f"{worst[0]} at {worst[1]})")
    growth = []
    for shape in dict.fromkeys(r[0] for r in rows):
        sized = [r for r in rows if r[0] == shape]
        small, large = sized[0], sized[-1]
        growth.append((shape, (large[2] / large[1]) / (small[2] / small[1])))
    print("Time per instruction at the largest size over that at the smallest (linear: near 1 or below): "
          + ", ".join(f"{shape} {g:.2f}" for shape, g in growth) + "\n")


def asm(work):
    m = medians(os.path.join(work, "asm.json"))
    one, two = m["1 million lines"], m["2 million lines"]
    print("Assembler time (median):\n")
    table(["source", "seconds"], [["1 million lines", "%.3f" % one], ["2 million lines", "%.3f" % two]])
    print(f"Target: 1 million lines under a second: {verdict(one < 1.0)} ({one:.3f} s)")
    print(f"Target: 2 million lines at most 2.2 times as long as 1 million: {verdict(two <= 2.2 * one)} "
          f"(ratio {two / one:.2f})\n")


def debugger(work):
    print("\n### w5db against w5vm (medians; speed = w5vm time / w5db time)\n")
    rows, slowest_plain, slowest_watch = [], math.inf, math.inf
    for case in CASES:
        m = medians(os.path.join(work, f"debugger-{case}.json"))
        plain, watch = m["w5vm"] / m["w5db"], m["w5vm"] / m["w5db watch"]
        slowest_plain, slowest_watch = min(slowest_plain, plain), min(slowest_watch, watch)
        rows.append([case, f"{m['w5vm']:.3f} s", f"{m['w5db']:.3f} s", f"{plain:.2f}",
                     f"{m['w5db watch']:.3f} s", f"{watch:.2f}"])
    table(["case", "w5vm", "w5db", "speed", "w5db + watch", "speed"], rows)
    print(f"\nwithout breakpoints at least 0.5: {verdict(slowest_plain >= 0.5)} (lowest {slowest_plain:.2f}); "
          f"with a watchpoint at least 0.1: {verdict(slowest_watch >= 0.1)} (lowest {slowest_watch:.2f})")


def main():
    if len(sys.argv) < 3:
        print(next(l for l in __doc__.splitlines() if l.startswith("Usage:")), file=sys.stderr)
        return 1
    sections = {"kernels": kernels, "hello": hello, "callgrind": callgrind, "compile": compile_time, "asm": asm,
                "debugger": debugger}
    for name in sys.argv[2:]:
        sections[name](sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
