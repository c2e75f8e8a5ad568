#!/usr/bin/env bash
# Runs one test with HOME and every XDG folder in a fresh temporary folder, so that no test, nor
# a program it starts, can read or change the real ones; the folder goes when the test ends.
# Usage: with-own-home.sh COMMAND [ARGUMENT...]
set -euo pipefail
top=$(mktemp -d "${TMPDIR:-/tmp}/zelv-test-home.XXXXXX")
trap 'rm -rf "$top"' EXIT
mkdir -p "$top/home" "$top/data" "$top/config" "$top/cache" "$top/state"
mkdir -m 0700 "$top/runtime"
export HOME=$top/home XDG_DATA_HOME=$top/data XDG_CONFIG_HOME=$top/config \
  XDG_CACHE_HOME=$top/cache XDG_STATE_HOME=$top/state XDG_RUNTIME_DIR=$top/runtime
unset XDG_DATA_DIRS XDG_CONFIG_DIRS
status=0
"$@" || status=$?
exit "$status"
