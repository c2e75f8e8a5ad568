#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs one for a bounded time; shared by ./run-fuzz and the smoke tests.
set -euo pipefail
FUZZ_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

usage() {
  cat >&2 <<USAGE
usage: fuzz.sh build BUILD_DIR
       fuzz.sh smoke BUILD_DIR TARGET SECONDS OUT_DIR
       fuzz.sh run   BUILD_DIR TARGET SECONDS OUT_DIR [libFuzzer options...]
USAGE
  exit 2
}

fuzz_build() {
  local dir=$1 generator=()
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
  fi
  cmake -S "$FUZZ_DIR" -B "$dir" "${generator[@]}" -DCMAKE_CXX_COMPILER="${ZELV_FUZZ_CXX:-clang++}" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}

# New inputs go to OUT_DIR/corpus/TARGET; the seed corpus in the repository is only read.
fuzz_run() {
  local dir=$1 target=$2 seconds=$3 out=$4
  shift 4
  [ -x "$dir/$target" ] || { echo "no fuzz target $dir/$target: build first" >&2; exit 2; }
  mkdir -p "$out/corpus/$target" "$out/artifacts"
  # Phrase files are written and synced on every turn: memory is quicker than a disk for that.
  if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
  fi
  "$dir/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
    -artifact_prefix="$out/artifacts/$target-" -print_final_stats=1 "$@" \
    "$out/corpus/$target" "$FUZZ_DIR/corpus/$target"
}

[ $# -ge 2 ] || usage
case "$1" in
  build) [ $# -eq 2 ] || usage; fuzz_build "$2" ;;
  smoke)
    [ $# -eq 5 ] || usage
    # From the seeds alone each time, so a smoke run does not depend on earlier runs.
    rm -rf "$5/corpus/$3"
    fuzz_run "$2" "$3" "$4" "$5"
    ;;
  run) [ $# -ge 5 ] || usage; shift; fuzz_run "$@" ;;
  *) usage ;;
esac
