#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds (default 60):
#   fuzz/run.sh <target> [seconds] [jobs]
# Targets: object_loader interpreter interpreter_bounds native_code
# native_code_bounds print_format assembler makefile_parser build_records debug_file
# module_call debugger_commands dap_requests compile_cost lsp_server debug_consumers debugger_session regex_limits (the _bounds targets: the bounds-checking VM, with the same
# seeds; native_code: compiled code against the interpreter, with the
# interpreter's seeds).
# Builds the targets with clang into build-fuzz (or $W5_FUZZ_BUILD), grows a
# working corpus there from the seeds in fuzz/corpus/<target>, and leaves any
# crashing input as <build>/artifacts/<target>/crash-*. Extra jobs run as
# parallel libFuzzer workers on the same corpus. W5_FUZZ_SEED fixes the
# random seed, so that a short run takes the same course every time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: fuzz/run.sh <target> [seconds] [jobs]}"
seconds="${2:-60}"
jobs="${3:-1}"
build="${W5_FUZZ_BUILD:-$root/build-fuzz}"

seeds="$root/fuzz/corpus/${target%_bounds}"
if [ ! -d "$seeds" ]; then
  echo "unknown fuzz target: $target" >&2
  exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DW5_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! build_log="$(cmake --build "$build" --target "fuzz_$target" 2>&1)"; then
  echo "$build_log" | tail -n 40
  echo "fuzz target $target does not build" >&2
  exit 1
fi

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
# An object header may declare gigabytes that the loader allocates before it
# reads on: allocations above 64 MiB fail instead (the programs' own "can't
# allocate" paths), which keeps every input fast.
export ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
limits=(-rss_limit_mb=4096 -malloc_limit_mb=128 -timeout=10)
args=(-max_total_time="$seconds" -close_fd_mask=1 -artifact_prefix="$artifacts/" -print_final_stats=1 "${limits[@]}")
# The targets that run fuzzed code share a dictionary of instructions.
case "$target" in
  interpreter* | native_code*) args+=(-dict="$root/fuzz/dict/fuzzed_program.dict") ;;
esac
if [ -n "${W5_FUZZ_SEED:-}" ]; then args+=(-seed="$W5_FUZZ_SEED"); fi
if [ "$jobs" -gt 1 ]; then args+=(-jobs="$jobs" -workers="$jobs"); fi
# Workers write their logs (fuzz-N.log) into the current directory.
mkdir -p "$build/logs/$target"
cd "$build/logs/$target"
exec "$build/fuzz_$target" "${args[@]}" "$corpus" "$seeds" </dev/null
