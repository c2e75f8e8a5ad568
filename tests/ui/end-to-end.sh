#!/usr/bin/env bash
# Drives the real program on a private X server with real key events and checks what it learned,
# and what it shows while a turn waits on slow storage.
# Usage: end-to-end.sh PROGRAM DATA_FOLDER
set -euo pipefail
# Characters, not bytes, when the phrases are taken apart into keys.
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

program=$(readlink -f "$1")
data=$(readlink -f "$2")
work=$(mktemp -d)
start=$PWD
source "$here/private-display.sh"
holder_pid=""
stop_holder() { if [[ -n $holder_pid ]]; then kill "$holder_pid" 2>/dev/null || true; fi; }
trap 'stop_holder; end_session' EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "end-to-end: $*" >&2
  # What the screen showed, kept in the folder the test was started from.
  if [[ -n ${DISPLAY:-} ]] && import -window root "$start/end-to-end-failure.png" 2>/dev/null; then
    echo "end-to-end: the screen is in $start/end-to-end-failure.png" >&2
  fi
  if [[ -f $work/program.log ]]; then sed 's/^/program: /' "$work/program.log" >&2; fi
  exit 1
}

file_ends_with() { # file, expected tail
  local size
  size=$(stat -c %s "$2")
  [[ $(stat -c %s "$1") -ge $size ]] && tail -c "$size" "$1" | cmp -s - "$2"
}

source "$here/russian-keys.sh"

# The phrases typed, and how the program completes them; none of them is in the starter file.
phrases=("Привет, я пришёл проверить тебя" "Как тебя зовут?" "Расскажи про зелёного слона")
completed=("Привет, я пришёл проверить тебя." "Как тебя зовут?" "Расскажи про зелёного слона.")

cp -- "$data"/Zelv1.dat "$data"/Zelv2.dat "$data"/Zelv3.dat "$work/"
for phrase in "${completed[@]}"; do
  printf '%s\r\n' "$phrase" | iconv -f UTF-8 -t WINDOWS-1251 >>"$work/learned"
  if iconv -f WINDOWS-1251 -t UTF-8 "$work/Zelv1.dat" | tr -d '\r' | grep -qixF -- "$phrase"; then
    fail "the starter file already holds «$phrase», so its learning cannot be seen"
  fi
done
cat "$work/Zelv1.dat" "$work/learned" >"$work/expected"

# A display of our own, with a Russian keyboard: it puts every letter typed below on a key of its
# own, and the letters are pressed by their key names. A letter missing from the keyboard is lent a
# spare key by xdotool for a moment, and the program may read that key when it is already lent to
# the next letter, which loses letters.
PRIVATE_DISPLAY_SECONDS=120
start_private_display ru || fail "no private display with the Russian keyboard layout"

# The first turn waits: another program holds the phrase file's lock for longer than a turn
# waits for it (two seconds), so the turn waits in the engine and then fails.
# The holder is one process (the subshell becomes sleep), so ending it lets go of the lock.
(exec 5>>"$work/Zelv1.dat" && flock --exclusive 5 && exec sleep 60) &
holder_pid=$!
lock_held() { ! flock --nonblock "$work/Zelv1.dat" true; }

# The program looks for its phrase files in its current directory. It takes no command line, so
# Qt's own options after its name change nothing: read, this platform would keep it from starting.
(cd "$work" && exec "$program" -platform no-such-platform -reverse >"$work/program.log" 2>&1) &
program_pid=$!

window=$(timeout 15 xdotool search --sync --name '^Zelv Chatora$' | head -n1) || fail "no main window"
xdotool windowfocus --sync "$window"

# A file-size limit must fail a write, not end the program: it ignores SIGXFSZ (signal 25).
ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$program_pid/status")
(( (16#$ignored >> 24) & 1 )) || fail "the program does not ignore SIGXFSZ (SigIgn $ignored)"

# Choice page: the focus starts on radio button 1; Tab goes to Ok and Enter presses it.
xdotool key --delay 50 Tab Return

# shot NAME: the window as the X server shows it.
shot() { import -window "$window" "$work/$1.png" 2>/dev/null; }
# The input box from a shot, found from the window's bottom edge: the status bar, then the
# notebook, in which the box sits at 1, 310 with 376 x 21 pixels.
input_box() {
  local height
  height=$(identify -format %h "$work/$1.png")
  convert "$work/$1.png" -crop "376x21+1+$((height - 19 - 340 + 310))" +repage "$work/$1-input.png"
}
# grep reads to the end: with pipefail, an early exit of grep -q would fail convert's write.
has_navy() { convert "$work/$1.png" -format %c histogram:info:- | grep -i '#000080' >/dev/null; }
# Waiting for the lock, the turn sleeps between tries; an idle window polls instead.
waiting_for_lock() { grep -q nanosleep "/proc/$program_pid/wchan" 2>/dev/null; }
same_pixels() { [[ $(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1) == 0 ]]; }

type_phrase "${phrases[0]}"
sleep 0.5
# The text cursor blinks, so the typed phrase is taken in several shots over more than a blink.
for shot_number in 1 2 3 4 5; do
  shot "typed$shot_number" && input_box "typed$shot_number"
  sleep 0.3
done
has_navy typed1 && fail "navy text before any phrase was said"
wait_for 5 lock_held || fail "the other program did not take the lock"
xdotool key Return
wait_for 2 waiting_for_lock || fail "the turn did not wait for the lock another program holds"
# The turn is waiting in the engine now: the window must already show the echo line (the only
# navy text) and the phrase completed with its full stop.
shown_while_waiting() { shot blocked && has_navy blocked && waiting_for_lock; }
wait_for 2 shown_while_waiting || fail "the echo line was not shown before the slow turn ended"
input_box blocked
for shot_number in 1 2 3 4 5; do
  same_pixels "typed$shot_number-input" blocked-input &&
    fail "the completed phrase was not shown before the slow turn ended"
done
# The lock is still held when the turn stops waiting, so it fails with an error box. The other
# program lets go, OK closes the box, and the completed phrase, kept in the box, is said again.
windows_shown() { xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l; }
error_box_up() { [[ $(windows_shown) -ge 2 ]]; }
error_box_gone() { [[ $(windows_shown) -eq 1 ]]; }
wait_for 10 error_box_up || fail "no error box after the turn that found the file held"
stop_holder
wait "$holder_pid" 2>/dev/null || true
xdotool key Return
wait_for 10 error_box_gone || fail "OK did not close the error box"
# No window manager hands the keyboard back: the program itself must, for this Enter to arrive.
xdotool key Return
printf '%s\r\n' "${completed[0]}" | iconv -f UTF-8 -t WINDOWS-1251 >"$work/line"
wait_for 10 file_ends_with "$work/Zelv1.dat" "$work/line" || fail "«${phrases[0]}» was not learned after the slow turn"

for i in "${!phrases[@]}"; do
  [[ $i -eq 0 ]] && continue
  type_phrase "${phrases[$i]}"
  xdotool key Return
  printf '%s\r\n' "${completed[$i]}" | iconv -f UTF-8 -t WINDOWS-1251 >"$work/line"
  wait_for 10 file_ends_with "$work/Zelv1.dat" "$work/line" || fail "«${phrases[$i]}» was not learned"
done

# The reply to the last phrase is drawn right after it is learned; give the window a moment to
# paint it, then look at the transcript's colours.
wait_for 5 sh -c "import -window '$window' '$work/shot.png' 2>/dev/null &&
  convert '$work/shot.png' -format %c histogram:info:- | grep -q '#800000' &&
  convert '$work/shot.png' -format %c histogram:info:- | grep -q '#000080'" ||
  fail "the window shows no maroon and navy text"
convert "$work/shot.png" -format %c histogram:info:- | grep -iE '#800000|#000080' || true

# Exit through the menu by its mnemonics: Alt+Ф opens "Файл", Х picks "Выход".
menu_open() { [[ $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l) -ge 2 ]]; }
xdotool key alt+Cyrillic_ef
wait_for 5 menu_open || fail "Alt+Ф did not open the menu"
xdotool key Cyrillic_ha
wait_for 10 program_gone || fail "the program did not end after Файл > Выход"
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status -eq 0 ]] || fail "the program ended with status $status"

cmp -s "$work/Zelv1.dat" "$work/expected" || fail "Zelv1.dat did not gain exactly the typed phrases"
cmp -s "$work/Zelv2.dat" "$data/Zelv2.dat" || fail "Zelv2.dat changed"
cmp -s "$work/Zelv3.dat" "$data/Zelv3.dat" || fail "Zelv3.dat changed"
echo "end-to-end: chose, said ${#phrases[@]} phrases, learned them, closed by the menu"
