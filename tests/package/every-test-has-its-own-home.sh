#!/usr/bin/env bash
# Checks that every test CTest knows starts through with-own-home.sh, so that none of them can
# touch the real HOME or XDG folders.
# Usage: every-test-has-its-own-home.sh BUILD_DIR WRAPPER
set -euo pipefail
build=$1 wrapper=$2
listing=$(cd "$build" && ctest --show-only=json-v1)
# The first word of each test's command: the line after `"command" :` and its `[`.
mapfile -t firsts < <(awk '/"command" : *$/ { want = 1; next }
  want && /"/ { sub(/^[ \t]*"/, ""); sub(/",?[ \t]*$/, ""); print; want = 0 }' <<<"$listing")
count=$(cd "$build" && ctest -N | sed -n 's/^Total Tests: //p')
[[ ${#firsts[@]} -gt 0 && ${#firsts[@]} -eq $count ]] ||
  { echo "every-test-has-its-own-home: ${#firsts[@]} commands for $count tests" >&2; exit 1; }
others=$(printf '%s\n' "${firsts[@]}" | grep -vxF -- "$wrapper" | sort | uniq -c || true)
if [[ -n $others ]]; then
  echo "every-test-has-its-own-home: tests that start otherwise:" >&2
  echo "$others" >&2
  exit 1
fi
echo "every-test-has-its-own-home: all $count tests start through $(basename "$wrapper")"
