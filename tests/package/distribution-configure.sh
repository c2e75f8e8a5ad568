#!/usr/bin/env bash
# Configures the project as a distribution does, tests, benchmarks and fuzz targets off, and
# checks that nothing of theirs is looked for or built: the program needs only what it uses.
# Usage: distribution-configure.sh SOURCE_DIR GENERATOR
set -euo pipefail
source_dir=$1 generator=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "distribution-configure: $*" >&2; exit 1; }

cmake -S "$source_dir" -B "$work" -G "$generator" -DBUILD_TESTING=OFF \
  -DZELV_BUILD_BENCHMARKS=OFF -DZELV_BUILD_FUZZ=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configuring failed"; }
# Nothing a test, benchmark or fuzz target needs was looked for.
for looked_for in GTest_DIR benchmark_DIR ZELV_STRACE_PROGRAM XCB_ Qt6Test_DIR; do
  if grep -q "^$looked_for" "$work/CMakeCache.txt"; then
    grep "^$looked_for" "$work/CMakeCache.txt" >&2
    fail "configuring looked for $looked_for"
  fi
done
# The build knows the programs and no test, benchmark or fuzz target.
targets=$(cmake --build "$work" --target help 2>/dev/null)
for wanted in zelv-chatora zelv-talk zelv-phrases; do
  grep -qw -- "$wanted" <<<"$targets" || fail "no target $wanted"
done
for unwanted in TurnTest ZelvPhrasesTest DesktopTest zelv-bench zelv-evaluate reference; do
  grep -qw -- "$unwanted" <<<"$targets" && fail "the build has the target $unwanted"
done
tests=$(cd "$work" && ctest -N | sed -n 's/^Total Tests: //p')
[[ $tests == 0 ]] || fail "$tests tests are configured"
echo "distribution-configure: $generator: the programs only, no test"
