#!/usr/bin/env bash
# Benchmark suite of w5vm against gcc -O2, lua5.4, luajit -joff, luajit and
# python3, and the assembler's throughput.
#
# Usage: bench/run.sh [kernels] [hello] [callgrind] [compile] [asm] [debugger] [lsp]
#   Without arguments the first five sections run. Environment:
#   W5_BENCH_BUILD  build directory (default: build-bench in the repository)
#   BENCH_RUNS      least number of timed runs per command (default 3)
#   BENCH_CASES     the cases to run, separated by blanks (default: all)
#   BENCH_SKIP      runners of the kernels section to leave out, separated
#                   by blanks, a name without its blank: any of
#                   lua5.4 luajit-joff luajit python3 (default: none)
#
# kernels    builds every version of each kernel, checks that all of them
#            print the same checksum (the last line of their output), then
#            times them side by side with hyperfine and prints the medians
#            and the ratios to w5vm. w5vm runs twice: on the interpreter
#            and compiled to native code (-J).
# hello      whole run of a hello program against lua5.4 -e 'print(1)', and
#            with -J against without.
# callgrind  host instructions per executed VM instruction. The VM runs each
#            kernel under valgrind --tool=callgrind at a small and a larger
#            size; count_vm_instructions.py executes the same program on a
#            reference model of the machine and counts the VM instructions
#            at both sizes. The figure is the difference of the host counts
#            over the difference of the VM counts, so start-up and loading,
#            which are the same at both sizes, drop out. Both modes of w5vm.
# compile    the time -J spends compiling programs of a thousand to a million
#            instructions of several shapes (w5vm-compile-cost, fastest of
#            several rounds), with their machine code and compile steps.
# asm        generates sources of 1 and 2 million lines and times w5asm.
# debugger   times each kernel under w5vm, under w5db without breakpoints
#            and under w5db with a watchpoint on a variable that the kernel
#            reads but never stores (every store is looked at all the same).
# lsp        the language server's answers to a 10,000-line source from
#            gen_asm_lines.py (w5lsp-response): opening it, a one-character
#            change until its diagnostics are written, and the requests after
#            the change; median and largest of 50 rounds. Then callgrind
#            counts the host instructions of one change at 10,000 and at
#            20,000 lines (the difference of 5 and 15 changes, so that the
#            opening drops out): the second is about twice the first.
#
# Missing tools are installed with apt-get; the VM and the assembler are
# built in Release configuration.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH=$ROOT/bench
BUILD=${W5_BENCH_BUILD:-$ROOT/build-bench}
WORK=$BUILD/bench-run
RUNS=${BENCH_RUNS:-3}

# case, kernel directory, arguments of the timed run, arguments of the two
# callgrind runs (a callgrind size of "-" skips the case there).
CASES=(
  "loop       loop       250000000 | 100000     | 1000000"
  "fib        fib        37        | 16         | 20"
  "sieve      sieve      40        | 1 100000   | 2 100000"
  "mandelbrot mandelbrot 1200      | 30         | 60"
  "matmul     matmul     450       | 16         | 32"
  "psum-1     psum       1 1000    | 1 1        | 1 4"
  "psum-2     psum       2 1000    | -          | -"
  "psum-4     psum       4 1000    | -          | -"
  "nbody      nbody      5000000   | 2000       | 4000"
  "spectral   spectral   3000      | 30         | 60"
  "fannkuch   fannkuch   10 2      | 6 1        | 7 1"
  "quicksort  quicksort  2000000 3 | 5000 1     | 20000 1"
  "crc32      crc32      1000000 200 | 1000 20  | 1000 40"
  "wordcount  wordcount  1000000 300 | 1000 20  | 1000 80"
)

for skip in ${BENCH_SKIP:-}; do
  case $skip in lua5.4 | luajit-joff | luajit | python3) ;;
  *) echo "run.sh: ERROR: BENCH_SKIP: '$skip' is not one of lua5.4 luajit-joff luajit python3" >&2; exit 1 ;; esac
done

if [ -n "${BENCH_CASES:-}" ]; then
  chosen=()
  for line in "${CASES[@]}"; do
    for c in $BENCH_CASES; do [ "${line%% *}" != "$c" ] || chosen+=("$line"); done
  done
  [ ${#chosen[@]} -gt 0 ] || { echo "run.sh: ERROR: no case of BENCH_CASES='$BENCH_CASES'" >&2; exit 1; }
  CASES=("${chosen[@]}")
fi

say() { printf '\n== %s\n' "$*"; }
die() { printf 'run.sh: ERROR: %s\n' "$*" >&2; exit 1; }
# shellcheck source=bench/install_tools.sh
. "$BENCH/install_tools.sh"

build() {
  say "building w5vm and w5asm (Release) in $BUILD"
  if ! grep -qs '^CMAKE_BUILD_TYPE:STRING=Release$' "$BUILD/CMakeCache.txt"; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$BUILD" --target w5vm w5asm w5vm-compile-cost w5math >/dev/null || die "build failed"
  mkdir -p "$WORK"
}

# assemble NAME: assembles $WORK/NAME.w5asm into $WORK/NAME.w5obj.
assemble() {
  (cd "$WORK" && "$BUILD/w5asm" "$1" >"$1.asm.log") || { cat "$WORK/$1.asm.log"; die "w5asm failed on $1"; }
}

prepare_kernels() {
  local dir k
  for dir in "$BENCH"/kernels/*/; do
    k=$(basename "$dir")
    cp "$dir/kernel.w5asm" "$WORK/$k.w5asm"
    assemble "$k"
    gcc -O2 -ffp-contract=off -pthread -o "$WORK/$k-c" "$dir/kernel.c" -lm
  done
}

# field LINE N: field N (1-based, split at "|") of a CASES line, trimmed.
field() { awk -F'|' -v n="$2" '{ gsub(/^ +| +$/, "", $n); print $n }' <<<"$1"; }

# The commands of a case as name=command lines for hyperfine: seven, or six
# for the kernels without a Python version.
commands() {
  local k=$1 args=$2 src=$BENCH/kernels/$1
  {
    printf '%s\n' \
      "w5vm=$BUILD/w5vm $WORK/$k -q -args $args" \
      "w5vm -J=$BUILD/w5vm $WORK/$k -q -J -args $args" \
      "gcc -O2=$WORK/$k-c $args" \
      "lua5.4=lua5.4 $src/kernel.lua $args" \
      "luajit -joff=luajit -joff $src/kernel.lua $args" \
      "luajit=luajit $src/kernel.lua $args"
    [ ! -f "$src/kernel.py" ] || printf '%s\n' "python3=python3 $src/kernel.py $args"
  } | skip_runners
}

# skip_runners: passes the name=command lines on but those of the runners
# named in BENCH_SKIP (a name without its blank: luajit-joff).
skip_runners() {
  local cmd name
  while IFS= read -r cmd; do
    name=${cmd%%=*}
    [[ " ${BENCH_SKIP:-} " == *" ${name// /} "* ]] || printf '%s\n' "$cmd"
  done
}

run_kernels() {
  say "checking that all versions agree"
  prepare_kernels
  local line case k args cmd expected out
  for line in "${CASES[@]}"; do
    read -r case k args <<<"$(field "$line" 1)"
    expected=
    while IFS= read -r cmd; do
      # shellcheck disable=SC2086
      out=$(${cmd#*=} | tail -n 1) || die "$case: '${cmd%%=*}' failed"
      [ -n "$expected" ] || expected=$out
      [ "$out" = "$expected" ] || die "$case: ${cmd%%=*} prints $out, w5vm prints $expected"
    done < <(commands "$k" "$args")
    printf '%-11s checksum %s, all versions agree\n' "$case" "$expected"
  done

  say "timing (hyperfine, at least $RUNS runs each)"
  for line in "${CASES[@]}"; do
    read -r case k args <<<"$(field "$line" 1)"
    local hf=(hyperfine -N --style basic --min-runs "$RUNS" --export-json "$WORK/$case.json")
    while IFS= read -r cmd; do hf+=(-n "${cmd%%=*}" "${cmd#*=}"); done < <(commands "$k" "$args")
    "${hf[@]}" >"$WORK/$case.hyperfine.log" 2>&1 || die "hyperfine failed on $case"
    printf '%-11s timed\n' "$case"
  done
  # The speed-up of the parallel sum from runs close together in time, as
  # the machine's speed may drift between the cases above.
  if printf '%s\n' "${CASES[@]}" | grep -q '^psum-1 '; then
    hyperfine -N --style basic --min-runs 5 --export-json "$WORK/psum-scaling.json" \
      -n 1 "$BUILD/w5vm $WORK/psum -q -args 1 1000" -n 2 "$BUILD/w5vm $WORK/psum -q -args 2 1000" \
      -n 4 "$BUILD/w5vm $WORK/psum -q -args 4 1000" >"$WORK/psum-scaling.hyperfine.log" 2>&1 ||
      die "hyperfine failed on the psum scaling"
    hyperfine -N --style basic --min-runs 10 --export-json "$WORK/psum-scaling-J.json" \
      -n 1 "$BUILD/w5vm $WORK/psum -q -J -args 1 1000" -n 2 "$BUILD/w5vm $WORK/psum -q -J -args 2 1000" \
      -n 4 "$BUILD/w5vm $WORK/psum -q -J -args 4 1000" >"$WORK/psum-scaling-J.hyperfine.log" 2>&1 ||
      die "hyperfine failed on the psum scaling with -J"
  fi
  python3 "$BENCH/report.py" "$WORK" kernels
}

run_hello() {
  say "hello whole run"
  cp "$BENCH/hello.w5asm" "$WORK/hello.w5asm"
  assemble hello
  [ "$("$BUILD/w5vm" "$WORK/hello" -q)" = 1 ] || die "hello does not print 1"
  # Five rounds in alternating order, so that a change of machine load
  # during the measurement falls on both commands alike.
  local round vm=("w5vm" "$BUILD/w5vm $WORK/hello -q") lua=("lua5.4" "lua5.4 -e 'print(1)'")
  local native=("w5vm -J" "$BUILD/w5vm $WORK/hello -q -J")
  rm -f "$WORK"/hello-*.json
  for round in 1 2 3 4 5; do
    local order=(-n "${vm[0]}" "${vm[1]}" -n "${native[0]}" "${native[1]}" -n "${lua[0]}" "${lua[1]}")
    [ $((round % 2)) -eq 1 ] || order=(-n "${lua[0]}" "${lua[1]}" -n "${native[0]}" "${native[1]}" -n "${vm[0]}" "${vm[1]}")
    hyperfine -N --style basic --warmup 10 --runs 100 --export-json "$WORK/hello-$round.json" \
      "${order[@]}" >"$WORK/hello.hyperfine.log" 2>&1 || die "hyperfine failed on hello"
  done
  python3 "$BENCH/report.py" "$WORK" hello
}

# host_instructions MODE KERNEL ARGS...: total host instructions of one VM
# run, MODE "-J" or "-" for the interpreter.
host_instructions() {
  local mode=() k=$2 log=$WORK/callgrind.log
  [ "$1" = - ] || mode=("$1")
  shift 2
  valgrind --tool=callgrind --callgrind-out-file="$WORK/callgrind.$k.out" \
    "$BUILD/w5vm" "$WORK/$k" -q "${mode[@]}" -args "$@" >"$WORK/callgrind.stdout" 2>"$log" || die "callgrind run of $k failed"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log"
}

# vm_instructions KERNEL ARGS...: VM instructions counted on the model,
# after checking that the model prints what the VM printed.
vm_instructions() {
  local k=$1 out
  shift
  out=$(python3 "$BENCH/count_vm_instructions.py" "$WORK/$k.w5asm" "$@") || die "counting $k failed"
  [ "$(sed -n '$!p' <<<"$out" | tail -n 1)" = "$(tail -n 1 "$WORK/callgrind.stdout")" ] ||
    die "$k: the model and the VM print different checksums"
  sed -n 's/^instructions: //p' <<<"$out"
}

run_callgrind() {
  say "host instructions per VM instruction (callgrind)"
  prepare_kernels
  : >"$WORK/callgrind.txt"
  : >"$WORK/callgrind-J.txt"
  local line case k small large h1 h2 v1 v2 mode out
  for line in "${CASES[@]}"; do
    read -r case k _ <<<"$(field "$line" 1)"
    small=$(field "$line" 2)
    large=$(field "$line" 3)
    [ "$small" != - ] || continue
    for mode in - -J; do
      out=$WORK/callgrind.txt
      [ "$mode" = - ] || out=$WORK/callgrind-J.txt
      # shellcheck disable=SC2086
      { h1=$(host_instructions "$mode" "$k" $small); v1=$(vm_instructions "$k" $small)
        h2=$(host_instructions "$mode" "$k" $large); v2=$(vm_instructions "$k" $large); }
      echo "$case $v1 $h1 $v2 $h2" >>"$out"
    done
    printf '%-11s measured\n' "$case"
  done
  python3 "$BENCH/report.py" "$WORK" callgrind
}

run_compile() {
  say "compile time of -J (w5vm-compile-cost)"
  : >"$WORK/compile.txt"
  local n shape name
  for shape in mix forward_calls backward_calls nested_loops backward_jumps service_calls; do
    for n in 1000 10000 100000 1000000; do
      name=compile-$shape-$n
      if [ "$shape" = mix ]; then
        python3 "$BENCH/gen_asm_lines.py" "$n" >"$WORK/$name.w5asm"
      else
        python3 "$BENCH/gen_compile_shapes.py" "$shape" "$n" >"$WORK/$name.w5asm"
      fi
      assemble "$name"
      printf '%s ' "$shape" >>"$WORK/compile.txt"
      "$BUILD/w5vm-compile-cost" "$WORK/$name" 10 >>"$WORK/compile.txt" || die "compile cost of $name failed"
    done
  done
  python3 "$BENCH/report.py" "$WORK" compile
}

run_asm() {
  say "assembler throughput"
  python3 "$BENCH/gen_asm_lines.py" 1000000 >"$WORK/lines1m.w5asm"
  python3 "$BENCH/gen_asm_lines.py" 2000000 >"$WORK/lines2m.w5asm"
  assemble lines1m
  assemble lines2m
  hyperfine -N --style basic --warmup 1 --min-runs 10 --export-json "$WORK/asm.json" \
    -n "1 million lines" "$BUILD/w5asm $WORK/lines1m" \
    -n "2 million lines" "$BUILD/w5asm $WORK/lines2m" >"$WORK/asm.hyperfine.log" 2>&1
  python3 "$BENCH/report.py" "$WORK" asm
}

run_debugger() {
  say "w5db against w5vm (hyperfine, at least $RUNS runs each)"
  cmake --build "$BUILD" --target w5db >/dev/null || die "build of w5db failed (it needs libedit-dev)"
  prepare_kernels
  printf 'run\n' >"$WORK/db-run.cmd"
  printf 'watch zero\nrun\n' >"$WORK/db-watch.cmd"
  local line case k args
  for line in "${CASES[@]}"; do
    read -r case k args <<<"$(field "$line" 1)"
    hyperfine -N --style basic --min-runs "$RUNS" --export-json "$WORK/debugger-$case.json" \
      -n w5vm "$BUILD/w5vm $WORK/$k -q -args $args" \
      -n w5db "$BUILD/w5db -x $WORK/db-run.cmd $WORK/$k -q -args $args" \
      -n "w5db watch" "$BUILD/w5db -x $WORK/db-watch.cmd $WORK/$k -q -args $args" \
      >"$WORK/debugger-$case.hyperfine.log" 2>&1 || die "hyperfine failed on $case under w5db"
    printf '%-11s timed\n' "$case"
  done
  python3 "$BENCH/report.py" "$WORK" debugger
}

run_lsp() {
  say "w5lsp on a 10,000-line source (median and largest of 50 rounds)"
  cmake --build "$BUILD" --target w5lsp-response >/dev/null || die "build of w5lsp-response failed (it needs nlohmann-json3-dev)"
  python3 "$BENCH/gen_asm_lines.py" 10000 >"$WORK/lines10k.w5asm"
  "$BUILD/w5lsp-response" "$WORK/lines10k.w5asm" 50 | tee "$WORK/lsp.log"
  python3 "$BENCH/gen_asm_lines.py" 20000 >"$WORK/lines20k.w5asm"
  local lines n counts
  {
  printf '%-12s %s\n' "lines" "host instructions per change"
  for lines in 10k 20k; do
    counts=()
    for n in 5 15; do
      valgrind --tool=callgrind --callgrind-out-file="$WORK/lsp-$lines-$n.callgrind" \
        "$BUILD/w5lsp-response" "$WORK/lines$lines.w5asm" "$n" --changes >"$WORK/lsp-$lines-$n.log" 2>&1 ||
        die "callgrind failed on the language server"
      counts+=("$(sed -n 's/^summary: //p' "$WORK/lsp-$lines-$n.callgrind")")
    done
    printf '%-12s %s\n' "$lines" "$(((counts[1] - counts[0]) / 10))"
  done
  } | tee -a "$WORK/lsp.log"
}

sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(kernels hello callgrind compile asm)
for s in "${sections[@]}"; do
  case $s in kernels | hello | callgrind | compile | asm | debugger | lsp) ;;
  *) die "unknown section '$s' (kernels, hello, callgrind, compile, asm, debugger, lsp)" ;; esac
done

install_tools lua5.4:lua5.4 luajit:luajit hyperfine:hyperfine valgrind:valgrind \
  gcc:gcc g++:g++ cmake:cmake ninja:ninja-build python3:python3 bzip2:bzip2
build
say "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
# Timings need idle cores (the parallel sum four of them): show the load.
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average at the start: $(load)"
echo "revision: $(git -C "$ROOT" log -1 --format='%h %cd' --date=iso 2>/dev/null || echo unknown)"
for s in "${sections[@]}"; do "run_$s"; done
say "load average at the end: $(load)"
