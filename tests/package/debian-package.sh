#!/usr/bin/env bash
# Makes the Debian package with CPack, checks its contents and dependencies, and starts the
# unpacked launcher on a private X server as a new user would.
# Usage: debian-package.sh BUILD_DIR SOURCE_DIR TOOLS_LIST METAINFO_NAME ICON_SIZE...
set -euo pipefail
export LC_ALL=C.UTF-8
build=$1 source_dir=$2 tools_list=$3 metainfo=$4
shift 4
icon_sizes=("$@")
work=$(mktemp -d)
source "$source_dir/tests/ui/private-display.sh"
trap end_session EXIT
trap 'exit 1' INT TERM HUP
fail() {
  echo "debian-package: $*" >&2
  [[ -f $work/program.log ]] && sed 's/^/program: /' "$work/program.log" >&2
  exit 1
}

# The package, made in a folder of its own.
(cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
packages=("$work"/cpack/*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || fail "cpack made no single .deb"
deb=${packages[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == zelv-chatora ]] || fail "package name $(field Package)"
[[ $(field Version) == "$(sed -n 's/^project(ZelvChatora VERSION \([^ ]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ]] ||
  fail "package version $(field Version)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "architecture $(field Architecture)"

# Exactly these files, and nothing else: no tests, no libraries, no headers.
mapfile -t tools < <(grep -v '^$' "$tools_list")
[[ ${#tools[@]} -gt 0 ]] || fail "no tool in $tools_list"
expected=(usr/bin/zelv-chatora usr/bin/zelv-chatora-launch
  usr/share/zelv-chatora/Zelv1.dat usr/share/zelv-chatora/Zelv2.dat usr/share/zelv-chatora/Zelv3.dat
  usr/share/applications/zelv-chatora.desktop "usr/share/metainfo/$metainfo"
  usr/share/icons/hicolor/scalable/apps/zelv-chatora.svg)
for tool in "${tools[@]}"; do expected+=("usr/bin/$tool"); done
for side in "${icon_sizes[@]}"; do expected+=("usr/share/icons/hicolor/${side}x$side/apps/zelv-chatora.png"); done
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort >"$work/contents"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/contents" || fail "the package holds other files than expected"

root=$work/root
dpkg-deb -x "$deb" "$root"
for name in Zelv1.dat Zelv2.dat Zelv3.dat; do
  cmp -s "$root/usr/share/zelv-chatora/$name" "$source_dir/data/$name" || fail "$name is not the starter file"
done
desktop-file-validate "$root/usr/share/applications/zelv-chatora.desktop" || fail "the menu entry is not valid"
appstreamcli validate --no-net "$root/usr/share/metainfo/$metainfo" >"$work/metainfo.log" ||
  { cat "$work/metainfo.log" >&2; fail "the metainfo is not valid"; }
for side in "${icon_sizes[@]}"; do
  [[ $(identify -format %wx%h "$root/usr/share/icons/hicolor/${side}x$side/apps/zelv-chatora.png") == "${side}x$side" ]] ||
    fail "the ${side}x$side icon has another size"
done

# Every binary's libraries come from packages that the package depends on, each found by
# dpkg-shlibdeps with its least version.
depends=$(field Depends)
# depends_on PREFIX: one of the dependencies is PREFIX, or begins with it.
depends_on() {
  local entry
  while read -r entry; do
    [[ $entry == "$1" || $entry == "$1"* ]] && return 0
  done < <(sed 's/, /\n/g' <<<"$depends")
  return 1
}
for program in zelv-chatora "${tools[@]}"; do
  binary=$root/usr/bin/$program
  [[ -x $binary ]] && file -b "$binary" | grep -q '^ELF' || fail "$program is not an executable program"
  if ldd "$binary" | grep -q 'not found'; then ldd "$binary" >&2; fail "$program misses libraries"; fi
  # The libraries the binary names itself; those come with their own packages' dependencies.
  while read -r needed; do
    library=$(ldd "$binary" | awk -v name="$needed" '$1 == name && $2 == "=>" {print $3}')
    [[ -n $library ]] || fail "$program needs $needed, which is not found"
    owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(readlink -f "$library")") ||
      fail "no package holds $library"
    owner=${owner%%:*}
    depends_on "$owner (>= " ||
      fail "$program needs $needed from $owner, which Depends lacks with a version: $depends"
  done < <(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done
for wanted in qt6-translations-l10n fonts-liberation fonts-dejavu-core; do
  depends_on "$wanted" || fail "Depends lacks $wanted: $depends"
done

# A new user: an empty data folder, the unpacked launcher started from the menu entry's command.
start_private_display ru || fail "no private display"
mkdir -p "$work/home"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/zelv-chatora.desktop")
[[ -x $root/usr/bin/$exec_line ]] || fail "the menu entry starts $exec_line, which the package lacks"
(cd "$work/home" && HOME="$work/home" XDG_DATA_HOME="$work/xdg" exec "$root/usr/bin/$exec_line" \
  >"$work/program.log" 2>&1) &
program_pid=$!
class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/zelv-chatora.desktop")
window=$(timeout 20 xdotool search --sync --class "^$class\$" | head -n1) ||
  fail "no window of class $class"
[[ $(xdotool getwindowname "$window") == "Zelv Chatora" ]] || fail "window named $(xdotool getwindowname "$window")"
[[ $(readlink -f "/proc/$program_pid/exe") == "$root/usr/bin/zelv-chatora" ]] || fail "the unpacked program is not the one running"
[[ $(readlink -f "/proc/$program_pid/cwd") == "$work/xdg/zelv-chatora" ]] || fail "the program runs in $(readlink -f "/proc/$program_pid/cwd")"
for name in Zelv1.dat Zelv2.dat Zelv3.dat; do
  cmp -s "$work/xdg/zelv-chatora/$name" "$source_dir/data/$name" || fail "$name was not copied for the new user"
done

# Closed as a user would: Alt+Ф opens "Файл", Х picks "Выход".
xdotool windowfocus --sync "$window"
xdotool key --delay 100 alt+Cyrillic_ef Cyrillic_ha
wait_for 10 program_gone || fail "the program did not end by its menu"
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "debian-package: $(basename "$deb"): ${#expected[@]} files, Depends: $depends"
