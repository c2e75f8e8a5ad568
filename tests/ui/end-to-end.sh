#!/usr/bin/env bash
# Drives the real program on a private X server with real key events and checks what it learned.
# Usage: end-to-end.sh PROGRAM DATA_FOLDER
set -euo pipefail
# Characters, not bytes, when the phrases are taken apart into keys.
export LC_ALL=C.UTF-8
# Only the private display made below is ever used.
unset DISPLAY

program=$(readlink -f "$1")
data=$(readlink -f "$2")
work=$(mktemp -d)
start=$PWD
xvfb_pid=""
program_pid=""

cleanup() {
  # Whatever way the script ends, nothing it started may outlive it.
  if [[ -n $program_pid ]] && kill -0 "$program_pid" 2>/dev/null; then kill "$program_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT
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

# Polls a condition for up to the given number of seconds, giving up early if the program died.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    if [[ -n $program_pid ]] && ! kill -0 "$program_pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
}

file_ends_with() { # file, expected tail
  local size
  size=$(stat -c %s "$2")
  [[ $(stat -c %s "$1") -ge $size ]] && tail -c "$size" "$1" | cmp -s - "$2"
}

program_gone() { ! kill -0 "$program_pid" 2>/dev/null; }

# The X key names of the Russian letters and of the punctuation the phrases use.
declare -A key_of=([" "]=space [","]=comma ["."]=period ["?"]=question ["!"]=exclam ["-"]=minus)
letters=(а:a б:be в:ve г:ghe д:de е:ie ё:io ж:zhe з:ze и:i й:shorti к:ka л:el м:em н:en о:o п:pe
  р:er с:es т:te у:u ф:ef х:ha ц:tse ч:che ш:sha щ:shcha ъ:hardsign ы:yeru ь:softsign э:e ю:yu я:ya)
for pair in "${letters[@]}"; do
  letter=${pair%%:*} name=${pair#*:}
  key_of[$letter]=Cyrillic_$name
  key_of[${letter^^}]=shift+Cyrillic_$name
done

type_phrase() {
  local text=$1 keys=() i
  for ((i = 0; i < ${#text}; i++)); do
    [[ -n ${key_of[${text:i:1}]:-} ]] || fail "no key for «${text:i:1}»"
    keys+=("${key_of[${text:i:1}]}")
  done
  xdotool key --delay 20 "${keys[@]}"
}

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

# A display of our own: Xvfb picks a free number and writes it to the descriptor once it is ready.
# Should this script be killed outright, the time limit still ends the server, and the program
# with it, as it loses its display.
timeout 120 Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# A Russian keyboard puts every letter typed below on a key of its own, and the letters are
# pressed by their key names. A letter missing from the keyboard is lent a spare key by xdotool
# for a moment, and the program may read that key when it is already lent to the next letter,
# which loses letters. (-noreset above keeps the layout: without it the server would go back to
# its default keyboard as soon as setxkbmap, its only client, disconnects.)
setxkbmap -layout ru || fail "the Russian keyboard layout cannot be set"
setxkbmap -query | grep -Eq '^layout: +ru$' || fail "the Russian keyboard layout did not stay"

# The program looks for its phrase files in its current directory.
(cd "$work" && exec "$program" >"$work/program.log" 2>&1) &
program_pid=$!

window=$(timeout 15 xdotool search --sync --name '^Zelv Chatora$' | head -n1) || fail "no main window"
xdotool windowfocus --sync "$window"

# Choice page: the focus starts on radio button 1; Tab goes to Ok and Enter presses it.
xdotool key --delay 50 Tab Return
for i in "${!phrases[@]}"; do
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
