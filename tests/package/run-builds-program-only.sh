#!/usr/bin/env bash
# Checks that ./run builds the program and nothing of the tests, benchmarks or fuzz targets, by
# asking the build for every command the program needs from a clean start.
# Usage: run-builds-program-only.sh SOURCE_DIR BUILD_DIR NINJA
set -euo pipefail
source_dir=$1 build=$2 ninja=$3
fail() { echo "run-builds-program-only: $*" >&2; exit 1; }

mapfile -t targets < <(sed -n 's/^zelv_build //p' "$source_dir/run")
[[ ${#targets[@]} -eq 1 ]] || fail "./run calls zelv_build ${#targets[@]} times"
read -r -a targets <<<"${targets[0]}"
[[ ${#targets[@]} -gt 0 ]] || fail "./run builds everything"

commands=$("$ninja" -C "$build" -t commands "${targets[@]}")
grep -q -- '-o ui/zelv-chatora ' <<<"$commands" || fail "./run does not build ui/zelv-chatora"
# The launcher's --memory starts the memory window beside it.
grep -q -- '-o memory/zelv-memory ' <<<"$commands" || fail "./run does not build memory/zelv-memory"
for unwanted in "$source_dir/tests/" "$source_dir/bench/" "$source_dir/fuzz/" libgtest libbenchmark; do
  if grep -q -- "$unwanted" <<<"$commands"; then
    grep -- "$unwanted" <<<"$commands" | head -n 3 >&2
    fail "./run would build $unwanted"
  fi
done
echo "run-builds-program-only: ./run builds ${targets[*]}: $(wc -l <<<"$commands") commands"
