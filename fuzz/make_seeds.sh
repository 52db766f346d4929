#!/usr/bin/env bash
# Assembles the seed programs of fuzz/seed_programs and writes their code
# sections as seeds of the targets that run fuzzed code:
#   fuzz/make_seeds.sh <w5asm>
# The programs use the fuzzed program's variable at data address 0 (see
# fuzzed_program.h): its special doubles and the math module that the
# harness binds in slot 0.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
w5asm="${1:?usage: fuzz/make_seeds.sh <w5asm>}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for source in "$root"/fuzz/seed_programs/*.w5asm; do
  name="$(basename "$source" .w5asm)"
  cp "$source" "$work/$name.w5asm"
  (cd "$work" && HOME="$work" "$w5asm" "$name" >/dev/null)
  # The code section: from the end of the 16-byte header up to the code size
  # that the header's second field gives.
  size=$((16#$(od -An -tx1 -j8 -N8 "$work/$name.w5obj" | tr -d ' \n')))
  for target in interpreter native_code; do
    tail -c +17 "$work/$name.w5obj" | head -c $((size - 16)) >"$root/fuzz/corpus/$target/$name.code"
  done
done
