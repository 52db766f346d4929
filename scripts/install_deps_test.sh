#!/usr/bin/env bash
# Runs install-deps.sh against stand-ins for dpkg-query, apt-get, sudo and id
# that log what they are asked, with a PATH holding nothing else.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fake="$work/bin"
mkdir "$fake"
for tool in env grep; do ln -s "$(command -v "$tool")" "$fake/$tool"; done
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/bash
# Every package is installed but those named in FAKE_MISSING (never
# installed) and FAKE_REMOVED (removed, their configuration files kept).
for missing in $FAKE_MISSING; do [ "${!#}" = "$missing" ] && exit 1; done
for removed in ${FAKE_REMOVED:-}; do [ "${!#}" = "$removed" ] && { echo config-files; exit 0; }; done
echo installed
FAKE
cat >"$fake/apt-get" <<'FAKE'
#!/bin/bash
echo "apt-get $* (DEBIAN_FRONTEND=$DEBIAN_FRONTEND)" >>"$FAKE_LOG"
FAKE
cat >"$fake/sudo" <<'FAKE'
#!/bin/bash
echo "sudo:" >>"$FAKE_LOG"
exec "$@"
FAKE
printf '#!/bin/bash\necho "$FAKE_UID"\n' >"$fake/id"
printf '#!/bin/bash\n' >"$fake/node"
printf '#!/bin/bash\n' >"$fake/npm"
chmod +x "$fake"/*

failures=0
# Runs the script: expect_status, expected output, expected log, then the
# script's arguments; FAKE_MISSING and FAKE_UID come from the caller.
check() {
  local status=0 want_status="$1" want_output="$2" want_log="$3"
  shift 3
  : >"$work/log"
  output="$(PATH="$fake" FAKE_LOG="$work/log" /bin/bash "$script" "$@" 2>&1)" || status=$?
  if [ "$status" != "$want_status" ] || [ "$output" != "$want_output" ] || [ "$(<"$work/log")" != "$want_log" ]; then
    echo "FAILED: missing '$FAKE_MISSING', uid $FAKE_UID, arguments '$*'"
    echo "  status $status, expected $want_status"
    printf '  output:\n%s\n  expected:\n%s\n' "$output" "$want_output"
    printf '  log:\n%s\n  expected:\n%s\n' "$(<"$work/log")" "$want_log"
    failures=$((failures + 1))
  fi
}

# Everything there: nothing runs, as root or not.
FAKE_MISSING="" FAKE_UID=0 check 0 "install-deps: every package is installed" ""
FAKE_MISSING="" FAKE_UID=1000 check 0 "install-deps: every package is installed" ""

# Missing and removed packages are installed, as root without sudo.
FAKE_MISSING="libasmjit-dev" FAKE_REMOVED="tmux" FAKE_UID=0 check 0 "install-deps: installing libasmjit-dev tmux" \
"apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
apt-get install -y -qq libasmjit-dev tmux (DEBIAN_FRONTEND=noninteractive)"

# Not root: through sudo.
FAKE_MISSING="libgtest-dev" FAKE_UID=1000 check 0 "install-deps: installing libgtest-dev" \
"sudo:
apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
sudo:
apt-get install -y -qq libgtest-dev (DEBIAN_FRONTEND=noninteractive)"

# A dry run only names them.
FAKE_MISSING="cmake" FAKE_UID=0 check 0 "install-deps: installing cmake" "" --dry-run
FAKE_MISSING="" FAKE_UID=0 check 2 "usage: $script [--dry-run]" "" --install

# Programs missing bring their packages.
rm "$fake/node" "$fake/npm"
FAKE_MISSING="" FAKE_UID=0 check 0 "install-deps: installing nodejs npm" \
"apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
apt-get install -y -qq nodejs npm (DEBIAN_FRONTEND=noninteractive)"

# Not root and no sudo: refused with the command to run.
rm "$fake/sudo"
FAKE_MISSING="vim" FAKE_UID=1000 check 1 \
  "install-deps: installing vim nodejs npm
install-deps: not root and no sudo: run as root: apt-get install vim nodejs npm" ""

exit $((failures > 0))
