#!/usr/bin/env bash
# Runs a window test on a private X server with a Russian keyboard, as a user has it; with
# --window-manager, under openbox, and with ZELV_TEST_WINDOW_MANAGER set to tell the test so.
# Usage: with-private-display.sh [--window-manager] PROGRAM [ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
source "$here/private-display.sh"
trap end_session EXIT
trap 'exit 1' INT TERM HUP

start_private_display ru || { echo "no private display with a Russian keyboard" >&2; exit 1; }
if [[ ${1:-} == --window-manager ]]; then
  shift
  start_window_manager || exit 1
  export ZELV_TEST_WINDOW_MANAGER=openbox
fi
status=0
"$@" || status=$?
exit "$status"
