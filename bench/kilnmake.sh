#!/usr/bin/env bash
# kilnmake against ninja on two generated C projects:
#   one makefile: a program of 40 sources and a main.c;
#   a whole project: a library of 30 sources and 8 programs linking it, in 9
#   makefiles that kilnmake builds in one run.
#
# Usage: bench/kilnmake.sh
#   Environment: W5_BENCH_BUILD  build directory (default: build-bench in the repository)
#                BENCH_RUNS      runs of each tool for a clean build and a header edit (default 9)
#
# Two copies of each project are built with the same compiler and flags:
# one by kilnmake --deps -j 4, one by ninja -j4 with gcc dependency files
# running the same commands (the library too: partial link, ar, ranlib).
# Timed side by side: a clean build and a run after an edit of a header
# that 19 sources include (medians of runs taken in turns, one tool after
# the other), and a run with nothing to do (means of hyperfine). The
# script also compares the sets of sources that each tool recompiles after
# that edit. For the project it also counts the instructions each tool
# runs itself (callgrind), which the load does not change. Printed: the
# times, the counts and the ratios kilnmake / ninja.
#
# Missing tools (hyperfine, ninja, gcc, jq, valgrind) are installed with apt-get.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${W5_BENCH_BUILD:-$ROOT/build-bench}
RUNS=${BENCH_RUNS:-9}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

say() { printf '\n== %s\n' "$*"; }
die() { printf 'kilnmake.sh: ERROR: %s\n' "$*" >&2; exit 1; }
# shellcheck source=bench/install_tools.sh
. "$ROOT/bench/install_tools.sh"

build_kilnmake() {
  if ! grep -qs '^CMAKE_BUILD_TYPE:STRING=Release$' "$BUILD/CMakeCache.txt"; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$BUILD" --target kilnmake >/dev/null || die "build of kilnmake failed"
  KILN=$BUILD/kilnmake
}

# One source: a few dozen small functions, so that a compile takes a while.
write_source() {
  local dir=$1 n=$2 f
  {
    [ "$n" -lt 19 ] && echo '#include "common.h"'
    echo "#include \"h$((n % 10)).h\""
    for f in $(seq 0 29); do
      cat <<C
static long m${n}_f${f}(long x)
{
    long s = 0;
    for (long i = 0; i < x; i++) s += (i * ${f}) ^ (s >> 3);
    return s + H$((n % 10));
}
C
    done
    echo "long m${n}_entry(long x)"
    echo "{"
    echo "    long s = 0;"
    for f in $(seq 0 29); do echo "    s += m${n}_f${f}(x);"; done
    [ "$n" -lt 19 ] && echo "    s += COMMON;"
    echo "    return s;"
    echo "}"
  } >"$dir/m$n.c"
}

headers() {
  local dir=$1 k
  mkdir -p "$dir/include"
  echo '#define COMMON 1' >"$dir/include/common.h"
  for k in $(seq 0 9); do echo "#define H$k $k" >"$dir/include/h$k.h"; done
}

generate() {
  local dir=$1 n
  headers "$dir"
  for n in $(seq 0 39); do write_source "$dir" "$n"; done
  {
    for n in $(seq 0 39); do echo "long m${n}_entry(long x);"; done
    echo "int main(void) { long s = 0;"
    for n in $(seq 0 39); do echo "    s += m${n}_entry(3);"; done
    echo "    return (int)(s & 1); }"
  } >"$dir/main.c"
}

write_kilnmake_txt() {
  local dir=$1 n list=""
  for n in $(seq 0 39); do list+="\"m$n.c\", "; done
  cat >"$dir/kilnmake.txt" <<K
[executable name = prog]
ccompiler = cc
cflags = "-O2 -Wall"
includes = "include"
sources = ${list}"main.c"
K
}

write_build_ninja() {
  local dir=$1 n objects=""
  {
    cat <<'N'
rule cc
  command = cc -Iinclude  -O2 -Wall -MMD -MF $out.d -c -o $out $in
  depfile = $out.d
  deps = gcc
rule link
  command = cc -o $out $in
N
    for n in $(seq 0 39); do echo "build m$n.o: cc m$n.c"; objects+=" m$n.o"; done
    echo "build main.o: cc main.c"
    echo "build prog: link$objects main.o"
  } >"$dir/build.ninja"
}

# The project: libm.a of m0.c ... m29.c, programs p0 ... p7 each of one
# source calling the library.
generate_project() {
  local dir=$1 n k
  headers "$dir"
  for n in $(seq 0 29); do write_source "$dir" "$n"; done
  for k in $(seq 0 7); do
    {
      for n in $(seq 0 29); do echo "long m${n}_entry(long x);"; done
      echo "int main(void) { long s = $k;"
      for n in $(seq "$k" 7 29); do echo "    s += m${n}_entry(3);"; done
      echo "    return (int)(s & 1); }"
    } >"$dir/p$k.c"
  done
}

# The makefiles: lib.txt and p0.txt ... p7.txt.
write_project_makefiles() {
  local dir=$1 n k list=""
  for n in $(seq 0 28); do list+="\"m$n.c\", "; done
  cat >"$dir/lib.txt" <<K
[library static name = libm.a]
ccompiler = cc
archiver = ar
aflags = rcs
cflags = "-O2 -Wall"
includes = "include"
sources = ${list}"m29.c"
lflags = "-r"
K
  for k in $(seq 0 7); do
    cat >"$dir/p$k.txt" <<K
[executable name = p$k]
ccompiler = cc
cflags = "-O2 -Wall"
includes = "include"
sources = "p$k.c"
objects = "libm.a"
K
  done
}

project_makefiles() { echo lib.txt p{0..7}.txt; }

write_project_ninja() {
  local dir=$1 n k objects=""
  {
    cat <<'N'
rule cc
  command = cc -Iinclude  -O2 -Wall -MMD -MF $out.d -c -o $out $in
  depfile = $out.d
  deps = gcc
rule partial
  command = cc -o $out $in  -r
rule archive
  command = ar rcs $out $in && ranlib $out
rule link
  command = cc -o $out $in
N
    for n in $(seq 0 29); do echo "build m$n.o: cc m$n.c"; objects+=" m$n.o"; done
    echo "build out-libm.a.o: partial$objects"
    echo "build libm.a: archive out-libm.a.o"
    for k in $(seq 0 7); do echo "build p$k.o: cc p$k.c"; echo "build p$k: link p$k.o libm.a"; done
  } >"$dir/build.ninja"
}

# Mean in seconds of the one command of a hyperfine JSON export.
mean() { jq '.results[0].mean' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.2f ms", a * 1000 }'; }

# Times one command in a directory; the mean lands in $WORK/<name>.json.
timed() {
  local name=$1 dir=$2 runs=$3 warmup=$4 prepare=$5 command=$6
  (cd "$dir" && hyperfine -N --style none -w "$warmup" -r "$runs" --prepare "$prepare" \
     --export-json "$WORK/$name.json" "$command" >/dev/null)
}

# The median of the numbers in a file, one a line.
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1e9 }'; }

# Times kilnmake (in $K) and ninja (in $N) in turns, run after run, so that
# the changing load of a shared machine falls on both alike; prints the
# medians. Each command runs after its own preparation.
in_turns() {
  local label=$1 runs=$2 kiln_prepare=$3 kiln_command=$4 ninja_prepare=$5 i t
  : >"$WORK/kiln.times"
  : >"$WORK/ninja.times"
  for i in $(seq "$runs"); do
    (cd "$K" && $kiln_prepare >/dev/null)
    t=$(date +%s%N); (cd "$K" && $kiln_command >/dev/null); echo $(($(date +%s%N) - t)) >>"$WORK/kiln.times"
    (cd "$N" && $ninja_prepare >/dev/null)
    t=$(date +%s%N); (cd "$N" && ninja -j4 >/dev/null); echo $(($(date +%s%N) - t)) >>"$WORK/ninja.times"
  done
  local km nm
  km=$(median "$WORK/kiln.times")
  nm=$(median "$WORK/ninja.times")
  printf '%-34s kilnmake %10s   ninja %10s   ratio %s\n' "$label" "$(ms "$km")" "$(ms "$nm")" "$(ratio "$km" "$nm")"
}

compare() {
  local label=$1 k=$2 n=$3
  local km nm
  km=$(mean "$WORK/$k.json")
  nm=$(mean "$WORK/$n.json")
  printf '%-34s kilnmake %10s   ninja %10s   ratio %s\n' "$label" "$(ms "$km")" "$(ms "$nm")" "$(ratio "$km" "$nm")"
}

# The objects a build recompiled, sorted, one a line.
kiln_compiled() { sed -n 's/.* -c -o \([^ ]*\) .*/\1/p' | sort; }

# Times the three runs of one project: kiln_command and the clean command
# run in $K, ninja in $N; the labels start with the project's name.
time_project() {
  local name=$1 kiln_command=$2 kiln_clean=$3
  in_turns "clean build, 4 commands at once" "$RUNS" "$kiln_clean" "$kiln_command" "ninja -t clean"
  timed "$name-kiln-noop" "$K" 50 5 "true" "$kiln_command"
  timed "$name-ninja-noop" "$N" 50 5 "true" "ninja -j4"
  compare "nothing to do" "$name-kiln-noop" "$name-ninja-noop"
  in_turns "after an edit of common.h" "$RUNS" "touch include/common.h" "$kiln_command" "touch include/common.h"
}

# Instructions the tool itself runs (callgrind, the commands it starts not
# counted): its own work, free of the machine's load.
own_work() {
  local dir=$1
  shift
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p')
}

compare_work() {
  local label=$1 kiln_command=$2 prepare=$3 kw nw
  (cd "$K" && $prepare >/dev/null)
  kw=$(own_work "$K" $kiln_command)
  (cd "$N" && $prepare >/dev/null)
  nw=$(own_work "$N" ninja -j4)
  printf '%-34s kilnmake %10s   ninja %10s   ratio %s\n' "$label" "$kw" "$nw" "$(ratio "$kw" "$nw")"
}

# The objects each tool recompiles after an edit of include/common.h must be the same.
same_recompiles() {
  local kiln_command=$1 kiln_set ninja_set
  echo '#define COMMON 2' >"$K/include/common.h"
  echo '#define COMMON 2' >"$N/include/common.h"
  kiln_set=$(cd "$K" && $kiln_command | kiln_compiled)
  ninja_set=$(cd "$N" && ninja -j4 -v | kiln_compiled)
  echo "kilnmake: $(echo "$kiln_set" | wc -l) objects, ninja: $(echo "$ninja_set" | wc -l) objects"
  if [ "$kiln_set" = "$ninja_set" ]; then
    echo "the same set: $(echo "$kiln_set" | tr '\n' ' ')"
  else
    diff <(echo "$kiln_set") <(echo "$ninja_set") || true
    die "kilnmake and ninja recompiled different sources"
  fi
}

install_tools hyperfine:hyperfine ninja:ninja-build gcc:gcc jq:jq cmake:cmake valgrind:valgrind
build_kilnmake

K=$WORK/kiln N=$WORK/ninja
generate "$K"; write_kilnmake_txt "$K"
generate "$N"; write_build_ninja "$N"
say "one makefile: 40 sources and main.c, cc -O2 -Wall, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
(cd "$K" && "$KILN" --deps -j 4 -q >/dev/null) || die "kilnmake build failed"
(cd "$N" && ninja -j4 >/dev/null) || die "ninja build failed"
cmp -s <(cd "$K" && ./prog; echo $?) <(cd "$N" && ./prog; echo $?) || die "the two programs differ"
time_project one "$KILN --deps -j 4 -q" "$KILN --clean -q"
same_recompiles "$KILN --deps -j 4 -q"

K=$WORK/kiln-project N=$WORK/ninja-project
generate_project "$K"; write_project_makefiles "$K"
generate_project "$N"; write_project_ninja "$N"
project="$KILN --deps -j 4 -q $(project_makefiles)"
say "project: libm.a of 30 sources and 8 programs, 9 makefiles in one run, load $(cut -d' ' -f1-3 /proc/loadavg)"
(cd "$K" && $project >/dev/null) || die "kilnmake build of the project failed"
(cd "$N" && ninja -j4 >/dev/null) || die "ninja build of the project failed"
for k in $(seq 0 7); do
  cmp -s <(cd "$K" && ./p$k; echo $?) <(cd "$N" && ./p$k; echo $?) || die "the two programs p$k differ"
done
time_project project "$project" "$KILN --clean -q $(project_makefiles)"
say "own work of the tools in instructions (callgrind)"
compare_work "nothing to do" "$project" true
compare_work "after an edit of common.h" "$project" "touch include/common.h"
same_recompiles "$project"
