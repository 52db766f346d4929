#!/usr/bin/env bash
# Where the interpreter spends its host instructions: runs kernels on a VM
# built with debug information under valgrind --tool=callgrind and prints
# the costliest source lines of the interpreter with their instruction
# counts (callgrind_annotate).
#
# Usage: bench/profile.sh [kernel...]   (default: all kernels)
#   W5_BENCH_BUILD  build directory of bench/run.sh (default: build-bench);
#                   the debug build goes to its subdirectory profile/.
# Run bench/run.sh once first: it installs the tools and assembles the
# kernels into its work directory.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${W5_BENCH_BUILD:-$ROOT/build-bench}
WORK=$BUILD/bench-run
PROFILE=$BUILD/profile
LINES=${PROFILE_LINES:-15}

# kernel and the program arguments of its profiled run
declare -A SIZE=([loop]="1000000" [fib]="20" [sieve]="2 100000" [mandelbrot]="60" [matmul]="32" [psum]="1 4"
  [nbody]="4000" [spectral]="60" [fannkuch]="7 1" [quicksort]="20000 1" [crc32]="1000 40" [wordcount]="1000 80")

die() { printf 'profile.sh: ERROR: %s\n' "$*" >&2; exit 1; }

[ -f "$WORK/loop.w5obj" ] || die "no assembled kernels in $WORK: run bench/run.sh first"
cmake -S "$ROOT" -B "$PROFILE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DBUILD_TESTING=OFF >/dev/null
cmake --build "$PROFILE" --target w5vm w5math >/dev/null || die "build failed"

kernels=("$@")
[ ${#kernels[@]} -gt 0 ] || kernels=(loop fib sieve mandelbrot matmul psum nbody spectral fannkuch quicksort crc32 wordcount)
for k in "${kernels[@]}"; do
  [ -n "${SIZE[$k]:-}" ] || die "unknown kernel '$k'"
  out=$WORK/profile.$k.out
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --callgrind-out-file="$out" "$PROFILE/w5vm" "$WORK/$k" -q -args ${SIZE[$k]} \
    >/dev/null 2>"$WORK/profile.log" || die "callgrind run of $k failed"
  printf '\n== %s (args %s): %s host instructions\n' "$k" "${SIZE[$k]}" \
    "$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$WORK/profile.log")"
  # Annotated lines of the interpreter, costliest first.
  callgrind_annotate --auto=yes --show-percs=no "$out" 2>/dev/null |
    awk '/Auto-annotated source: .*vm\/run\.cpp/ { on = 1; next } /Auto-annotated source:/ { on = 0 }
         on && !/events annotated/ && $1 ~ /^[0-9][0-9,]*$/ { n = $1; gsub(",", "", n); $1 = ""; printf "%12d %s\n", n, $0 }' |
    sort -rn | head -n "$LINES"
done
