#!/usr/bin/env bash
# Redraws every picture into a temporary folder and compares it with the pictures compiled in, so
# that a changed drawing or a picture added by hand cannot go unnoticed.
# Usage: pictures-match-drawings.sh MAKE_PICTURES RESOURCES
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
"$1" "$work/drawn"
if ! diff -r "$work/drawn" "$2"; then
  echo "pictures-match-drawings: the pictures differ from what ui/art/make-pictures draws" >&2
  exit 1
fi
echo "pictures-match-drawings: $(find "$2" -type f | wc -l) pictures as drawn"
