#!/usr/bin/env bash
# Host instructions of one call of a math-module function, with and without
# -J, under callgrind.
#
# Usage: bench/module_call.sh [function [arguments]]
#   function   a function of w5math taking doubles and giving one double
#              (default sindouble)
#   arguments  how many doubles it takes (default 1)
#   Environment: W5_BENCH_BUILD, the build directory (default build-bench).
#
# A loop pushes the arguments (0.5 each), calls the function and pops the
# result, 100000 and 200000 times; the same loop runs without the call. The
# difference between the two sizes divided by 100000 is the cost of one
# round, so start-up and loading drop out; the round without the call is
# the loop's own cost. The function's own work is callgrind's inclusive
# count of its C function (<function>_direct) per call. What a call costs
# beyond it: with the call - without - own work.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${W5_BENCH_BUILD:-$ROOT/build-bench}
WORK=$BUILD/module-call
FUNCTION=${1:-sindouble}
ARGUMENTS=${2:-1}

if ! grep -qs '^CMAKE_BUILD_TYPE:STRING=Release$' "$BUILD/CMakeCache.txt"; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$BUILD" --target w5vm w5asm w5math >/dev/null
command -v valgrind >/dev/null || { echo "module_call.sh: ERROR: valgrind is needed" >&2; exit 1; }
mkdir -p "$WORK"

# program NAME COUNT CALL: the loop of COUNT rounds, with the call when CALL is 1.
program() {
  local body="" k
  for ((k = 0; k < ARGUMENTS; k++)); do body+="stpushd 1"$'\n'; done
  if [ "$3" = 1 ]; then
    body+="intr0 3, 60, 61, 0"$'\n'
  else
    for ((k = 1; k < ARGUMENTS; k++)); do body+="stpopd 2"$'\n'; done
  fi
  cat >"$WORK/$1.w5asm" <<P
.data
Q, 1, zero
@, *, 0
B, 16, math_name
@, *, "w5math"
B, 32, function_name
@, *, "$FUNCTION"
F, 1, x
@, *, 0.5
.dend
.code
load math_name, 0, 50
load zero, 1, 60
intr0 0, 50, 60, 0
load zero, 0, 61
load function_name, 0, 50
intr0 2, 60, 61, 50
loadd x, 0, 1
load zero, 0, 10
load zero, $2, 11
:loop
${body}stpopd 2
inclsijmpi 10, 11, :loop
intr0 5, 2, 0, 0
intr0 7, 0, 0, 0
intr0 255, 0, 0, 0
.cend
P
  (cd "$WORK" && "$BUILD/w5asm" "$1" >"$1.asm.log") || { cat "$WORK/$1.asm.log" >&2; exit 1; }
}

# count NAME MODE...: the host instructions of a run.
count() {
  local name=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$WORK/$name$*.out" "$BUILD/w5vm" "$WORK/$name" -q "$@" \
    >"$WORK/$name.stdout" 2>"$WORK/$name.log"
  sed -n 's/^summary: //p' "$WORK/$name$*.out"
}

# own NAME MODE...: the inclusive count of the function's C function in that run.
own() {
  callgrind_annotate --inclusive=yes "$WORK/$1$2.out" 2>/dev/null |
    awk -v f="${FUNCTION}_direct" '$0 ~ f { gsub(",", "", $1); n = $1 } END { print n + 0 }'
}

for size in 100000 200000; do
  program "with$size" "$size" 1
  program "without$size" "$size" 0
done
printf '%-8s %14s %14s %10s %18s\n' mode "with the call" "without" "own work" "beyond own work"
for mode in "" -J; do
  with=$(( ($(count with200000 $mode) - $(count with100000 $mode)) / 100000 ))
  without=$(( ($(count without200000 $mode) - $(count without100000 $mode)) / 100000 ))
  work=$(( ($(own with200000 "$mode") - $(own with100000 "$mode")) / 100000 ))
  printf '%-8s %14s %14s %10s %18s\n' "${mode:-interp}" "$with" "$without" "$work" "$((with - without - work))"
done
