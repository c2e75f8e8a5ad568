#!/usr/bin/env bash
# Compiles one line per engine header with only what the engine target shows its users: every
# public header builds on its own, and no private one is found.
# Usage: internals-are-private.sh COMPILER ENGINE_DIR INCLUDE_DIR...
set -euo pipefail
compiler=$1 engine=$2
shift 2
flags=(-std=c++20 -fsyntax-only -x c++)
for dir in "$@"; do
  flags+=(-I "$dir")
done
fail() { echo "internals-are-private: $*" >&2; exit 1; }
public=("$engine"/include/*.h) private=("$engine"/src/*.h)
(( ${#public[@]} > 0 && ${#private[@]} > 0 )) || fail "no headers under $engine"
for header in "${public[@]}"; do
  name=$(basename "$header")
  echo "#include \"$name\"" | "$compiler" "${flags[@]}" - ||
    fail "the public header $name does not build on its own"
done
for header in "${private[@]}"; do
  name=$(basename "$header")
  if errors=$(echo "#include \"$name\"" | "$compiler" "${flags[@]}" - 2>&1); then
    fail "the private header $name is reachable through the engine target"
  fi
  grep -q "$name" <<<"$errors" || fail "$name failed otherwise than not found: $errors"
done
echo "internals-are-private: ${#public[@]} public headers build alone, ${#private[@]} private ones are out of reach"
