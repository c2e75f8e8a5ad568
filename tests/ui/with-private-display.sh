#!/usr/bin/env bash
# Runs a window test on a private X server with a Russian keyboard, as a user has it.
# Usage: with-private-display.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
source "$here/private-display.sh"
trap end_session EXIT
trap 'exit 1' INT TERM HUP

start_private_display ru || { echo "no private display with a Russian keyboard" >&2; exit 1; }
status=0
"$@" || status=$?
exit "$status"
