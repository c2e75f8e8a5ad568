#!/usr/bin/env bash
# Builds the engine, the tools and their tests under sanitizers in a build folder of their own
# and runs the tests there: address and undefined-behaviour sanitizers over all of them, or the
# thread sanitizer over the turn's tests (its two threads, the reference comparison, the seeds).
# Usage: sanitized-tests.sh address|thread SOURCE_DIR BUILD_DIR
set -euo pipefail
kind=$1 source_dir=$2 build=$3
case $kind in
  address)
    # Not the vptr check: it reads memory through a system call of its own, which fails where
    # the tests take every file descriptor away, and then reports good objects as bad.
    flags="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all"
    targets=()
    selection=()
    ;;
  thread)
    flags="-fsanitize=thread"
    targets=(--target TurnTest TurnMatchesReferenceTest TurnFuzzSeeds SplitScoreFuzzSeeds)
    selection=(-R '^(TurnTest\.|RandomFiles/TurnMatchesReference\.|engine\.(Turn|SplitScore)FuzzSeeds$)')
    ;;
  *) echo "usage: sanitized-tests.sh address|thread SOURCE_DIR BUILD_DIR" >&2; exit 2 ;;
esac
generator=()
[[ -f $build/CMakeCache.txt ]] || generator=(-G Ninja)
# No window, package, benchmark or fuzz targets, and no sanitized runs inside the sanitized build.
# -O1 compiles quicker than the usual -O2 and keeps the reports readable; the starter files'
# tests look at data, not code, and stay out.
cmake -S "$source_dir" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
  -DZELV_WITH_UI=OFF -DZELV_BUILD_BENCHMARKS=OFF -DZELV_BUILD_FUZZ=OFF \
  -DZELV_SANITIZED_RUNS=OFF -DZELV_DATA_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}" | sed '/^\[/d'
# Any report ends the test that caused it, and says so on its output.
export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cd "$build"
ctest --output-on-failure --timeout 900 --parallel "$(nproc)" "${selection[@]}" | sed '/^ *Start /d; /^[0-9 /]*Test *#.*Passed/d'
