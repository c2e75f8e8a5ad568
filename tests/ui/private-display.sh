# A private X server for one test script, and the program it runs there: start_private_display
# starts Xvfb on a free display, exports DISPLAY and, when asked, sets a keyboard layout;
# start_window_manager runs openbox there; end_session, the scripts' exit trap, ends the program,
# the window manager, the server and the work folder.
# Sourced, not run. Needs $work, a folder of the caller's; $program_pid, once set, is the program.

xvfb_pid=""
wm_pid=""
program_pid=""

# wait_for SECONDS COMMAND...: polls the command, giving up early if the program died.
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

program_gone() { ! kill -0 "$program_pid" 2>/dev/null; }

# start_private_display [LAYOUT]: Xvfb picks a free number and writes it to the descriptor once it
# is ready. Should the caller be killed outright, the time limit still ends the server, and any
# program on it with it, as that loses its display.
start_private_display() {
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
  timeout "${PRIVATE_DISPLAY_SECONDS:-300}" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  if ! wait_for 10 test -s "$work/display"; then
    echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    return 1
  fi
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  [[ -z ${1:-} ]] && return 0
  # -noreset above keeps the layout: without it the server would go back to its default keyboard
  # as soon as setxkbmap, its only client, disconnects.
  setxkbmap -layout "$1" || return 1
  setxkbmap -query | grep -Eq "^layout: +$1\$"
}

# start_window_manager: openbox on the private display, for tests of what a window manager does
# with the program's windows; returns once it manages windows. Its settings, cache and log stay in
# the work folder, away from the user's own.
start_window_manager() {
  mkdir -p "$work/wm-home"
  HOME="$work/wm-home" XDG_CONFIG_HOME="$work/wm-home/config" XDG_CACHE_HOME="$work/wm-home/cache" \
    XDG_DATA_HOME="$work/wm-home/data" openbox --sm-disable --startup "touch $work/wm-ready" \
    >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  if ! wait_for 10 test -e "$work/wm-ready"; then
    echo "openbox did not start: $(cat "$work/openbox.log")" >&2
    return 1
  fi
}

# Whatever way the script ends, nothing it started may outlive it.
end_session() {
  if [[ -n $program_pid ]] && kill -0 "$program_pid" 2>/dev/null; then kill "$program_pid" 2>/dev/null || true; fi
  if [[ -n $wm_pid ]] && kill -0 "$wm_pid" 2>/dev/null; then kill "$wm_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf -- "$work"
}
