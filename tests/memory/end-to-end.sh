#!/usr/bin/env bash
# The memory window and the chat window on one phrase file, on a private X server with real keys:
# the chat window learns a phrase, the memory window shows it and forgets it (filter, Space,
# Delete, Enter), and the chat window talks on from the rewritten file.
# Usage: end-to-end.sh MEMORY_PROGRAM CHAT_PROGRAM DATA_FOLDER
set -euo pipefail
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ui_tests=$(cd "$here/../ui" && pwd)

memory=$(readlink -f "$1")
chat=$(readlink -f "$2")
data=$(readlink -f "$3")
work=$(mktemp -d)
start=$PWD
memory_pid=""
source "$ui_tests/private-display.sh"
source "$ui_tests/russian-keys.sh"
finish() {
  if [[ -n $memory_pid ]] && kill -0 "$memory_pid" 2>/dev/null; then kill "$memory_pid" 2>/dev/null || true; fi
  end_session
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "memory end-to-end: $*" >&2
  if [[ -n ${DISPLAY:-} ]] && import -window root "$start/memory-end-to-end-failure.png" 2>/dev/null; then
    echo "memory end-to-end: the screen is in $start/memory-end-to-end-failure.png" >&2
  fi
  for log in "$work"/*.log; do [[ -f $log ]] && sed "s|^|$(basename "$log" .log): |" "$log" >&2; done
  exit 1
}

# The lines of the file as text, one per line.
lines_of() { iconv -f WINDOWS-1251 -t UTF-8 "$1" | tr -d '\r'; }
holds_line() { lines_of "$work/Zelv1.dat" | grep -qxF -- "$1"; }
lacks_line() { ! holds_line "$1"; }

learned="Расскажи про зелёного слона."
then_learned="Как поживает твоя черепаха?"
cp -- "$data"/Zelv1.dat "$data"/Zelv2.dat "$data"/Zelv3.dat "$work/"
for phrase in "$learned" "$then_learned"; do
  lacks_line "$phrase" || fail "the starter file already holds «$phrase»"
done

PRIVATE_DISPLAY_SECONDS=80
start_private_display ru || fail "no private display with the Russian keyboard layout"

(cd "$work" && exec "$chat" >"$work/chat.log" 2>&1) &
program_pid=$!
"$memory" "$work" >"$work/memory.log" 2>&1 &
memory_pid=$!
chat_window=$(timeout 15 xdotool search --sync --name '^Zelv Chatora$' | head -n1) || fail "no chat window"
memory_window=$(timeout 15 xdotool search --sync --name '^Память Zelv Chatora$' | head -n1) ||
  fail "no memory window"

# The chat window: Ok on the choice page, then a phrase she learns.
xdotool windowfocus --sync "$chat_window"
xdotool key --delay 50 Tab Return
type_phrase "${learned%.}"
xdotool key Return
wait_for 10 holds_line "$learned" || fail "the chat window did not learn «$learned»"

# The memory window shows the new line without being asked. Ctrl+F to the filter, part of the
# phrase in other letters' case and with е for ё, Tab to the list, Space selects its first row,
# Delete asks, Enter says yes.
xdotool windowfocus --sync "$memory_window"
xdotool key ctrl+f
type_phrase "ЗЕЛЕНОГО СЛОНА"
sleep 1
xdotool key Tab space Delete
confirmation_up() { [[ $(xdotool search --onlyvisible --pid "$memory_pid" 2>/dev/null | wc -l) -ge 2 ]]; }
wait_for 10 confirmation_up || fail "Delete did not ask to forget"
import -window root "$work/asked.png" 2>/dev/null || true
xdotool key Return
wait_for 15 lacks_line "$learned" || fail "the memory window did not forget «$learned»"
[[ -f $work/Zelv1.dat.bak ]] && lines_of "$work/Zelv1.dat.bak" | grep -qxF -- "$learned" ||
  fail "the backup does not hold the forgotten line"
expected=$(lines_of "$data/Zelv1.dat")
[[ $(lines_of "$work/Zelv1.dat") == "$expected" ]] || fail "forgetting changed other lines"

# The chat window talks on from the new file and learns into it.
xdotool windowfocus --sync "$chat_window"
type_phrase "${then_learned}"
xdotool key Return
wait_for 10 holds_line "$then_learned" || fail "the chat window did not learn «$then_learned» after the forget"
lacks_line "$learned" || fail "the forgotten line came back"
kill -0 "$program_pid" && kill -0 "$memory_pid" || fail "a program ended"
echo "memory end-to-end: learned in the chat window, forgot by keys in the memory window, learned on"
