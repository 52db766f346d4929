#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need. Installs
# nothing when every one is there; runs apt-get through sudo when not root.
#   scripts/install-deps.sh            install what is missing
#   scripts/install-deps.sh --dry-run  only name what is missing
set -euo pipefail

# One package a line, with what needs it.
packages=(
  cmake ninja-build g++ pkg-config # the build
  bzip2                            # packed object files
  libasmjit-dev                    # the VM's native-code mode -J
  libedit-dev                      # the debugger's line editing
  nlohmann-json3-dev               # the debug adapter's and language server's JSON
  libgtest-dev libgmock-dev        # the unit tests
  clang libclang-rt-14-dev         # the sanitizer and fuzzing builds
  man-db groff-base                # the manual page tests
  vim                              # the Vim syntax test
  tmux                             # the debugger's terminal test
  neovim                           # the language server's editor test
)
# Programs that any installation serves: "program package", the package
# installed only when the program is not found.
programs=(
  "node nodejs" # the TextMate grammar test
  "npm npm"     # fetches that test's TextMate engine
)

dry_run=false
case "${1:-}" in
  "") ;;
  --dry-run) dry_run=true ;;
  *) echo "usage: $0 [--dry-run]" >&2; exit 2 ;;
esac

installed() {
  dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null | grep -qx installed
}

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
for entry in "${programs[@]}"; do
  read -r program package <<<"$entry"
  command -v "$program" >/dev/null 2>&1 || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is installed"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
$dry_run && exit 0

as_root=()
if [ "$(id -u)" != 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: not root and no sudo: run as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
