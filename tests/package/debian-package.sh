#!/usr/bin/env bash
# Makes the Debian package with CPack, checks its contents, dependencies, Debian's own checks
# (lintian, AppStream), its manual pages and languages, and uses the unpacked commands as a new
# user would: zelv-talk in a UTF-8 terminal, and zelv-chatora on a private X server.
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
# The changelog's latest entry is this version.
changelog_version=$(dpkg-parsechangelog -l "$source_dir/cmake/debian/changelog" -S Version)
[[ $changelog_version == "$(field Version)" ]] || fail "the changelog's latest entry is $changelog_version"

# Exactly these files, and nothing else: no tests, no libraries, no headers.
mapfile -t tools < <(grep -v '^$' "$tools_list")
[[ ${#tools[@]} -gt 0 ]] || fail "no tool in $tools_list"
program=usr/libexec/zelv-chatora/zelv-chatora
memory=usr/libexec/zelv-chatora/zelv-memory
commands=(zelv-chatora "${tools[@]}")
expected=(usr/bin/zelv-chatora "$program" "$memory"
  usr/share/zelv-chatora/Zelv1.dat usr/share/zelv-chatora/Zelv2.dat usr/share/zelv-chatora/Zelv3.dat
  usr/share/applications/zelv-chatora.desktop "usr/share/metainfo/$metainfo"
  usr/share/icons/hicolor/scalable/apps/zelv-chatora.svg
  usr/share/icons/hicolor/scalable/apps/zelv-memory.svg
  usr/share/locale/ru/LC_MESSAGES/zelv-chatora.mo
  usr/share/doc/zelv-chatora/copyright usr/share/doc/zelv-chatora/changelog.gz)
for tool in "${tools[@]}"; do expected+=("usr/bin/$tool"); done
# Every command has its manual page, in English and in Russian.
for command in "${commands[@]}"; do
  expected+=("usr/share/man/man1/$command.1.gz" "usr/share/man/ru/man1/$command.1.gz")
done
for side in "${icon_sizes[@]}"; do
  for icon in zelv-chatora zelv-memory; do expected+=("usr/share/icons/hicolor/${side}x$side/apps/$icon.png"); done
done
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort >"$work/contents"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/contents" || fail "the package holds other files than expected"

root=$work/root
dpkg-deb -x "$deb" "$root"
for name in Zelv1.dat Zelv2.dat Zelv3.dat; do
  cmp -s "$root/usr/share/zelv-chatora/$name" "$source_dir/data/$name" || fail "$name is not the starter file"
done
desktop-file-validate "$root/usr/share/applications/zelv-chatora.desktop" || fail "the menu entry is not valid"
# Nothing to report, pedantic notes included.
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$metainfo" >"$work/metainfo.log" 2>&1 ||
  { cat "$work/metainfo.log" >&2; fail "the metainfo is not valid"; }
grep -qE '^[EWIP]: ' "$work/metainfo.log" && { cat "$work/metainfo.log" >&2; fail "the metainfo has remarks"; }

# Debian's own checks: no error and no warning. The info and pedantic tags are shown, not failed.
lintian --fail-on error,warning --pedantic --display-experimental "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian finds errors or warnings"; }
sed -n 's/^\([IPX]: \)/lintian: \1/p' "$work/lintian.log"
# The package installs on this system: every dependency can be had.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get cannot install the package"; }
for side in "${icon_sizes[@]}"; do
  for icon in zelv-chatora zelv-memory; do
    [[ $(identify -format %wx%h "$root/usr/share/icons/hicolor/${side}x$side/apps/$icon.png") == "${side}x$side" ]] ||
      fail "the ${side}x$side icon $icon has another size"
  done
done
# The menu entry's action opens the memory window, with an icon the package brings.
grep -qx 'Exec=zelv-chatora --memory' "$root/usr/share/applications/zelv-chatora.desktop" &&
  grep -qx 'Icon=zelv-memory' "$root/usr/share/applications/zelv-chatora.desktop" ||
  fail "the menu entry has no action for the memory window"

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
for binary in "$root/$program" "$root/$memory" "${tools[@]/#/$root/usr/bin/}"; do
  [[ -x $binary ]] && file -b "$binary" | grep -q '^ELF' || fail "$binary is not an executable program"
  if ldd "$binary" | grep -q 'not found'; then ldd "$binary" >&2; fail "$binary misses libraries"; fi
  # The libraries the binary names itself; those come with their own packages' dependencies.
  while read -r needed; do
    library=$(ldd "$binary" | awk -v name="$needed" '$1 == name && $2 == "=>" {print $3}')
    [[ -n $library ]] || fail "$binary needs $needed, which is not found"
    owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(readlink -f "$library")") ||
      fail "no package holds $library"
    owner=${owner%%:*}
    depends_on "$owner (>= " ||
      fail "$binary needs $needed from $owner, which Depends lacks with a version: $depends"
  done < <(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done
for wanted in qt6-translations-l10n fonts-liberation fonts-dejavu-core gettext-base; do
  depends_on "$wanted" || fail "Depends lacks $wanted: $depends"
done

# The manual pages read in each language, as man shows them.
# MANPATH rather than -M, which would not look into the language folders; one long line each,
# single-spaced, so that the text can be matched.
man_page() { MANPATH="$root/usr/share/man" MANWIDTH=1000 man --warnings "$@" 2>&1 | tr -s ' '; }
[[ $(LC_ALL=C.UTF-8 man_page zelv-phrases) == *"see and change what a Zelv Chatora companion knows"* ]] ||
  fail "man zelv-phrases is not the English page"
[[ $(LC_ALL=ru_RU.UTF-8 man_page -L ru zelv-phrases) == *"посмотреть и изменить то, что знает собеседница"* ]] ||
  fail "man -L ru zelv-phrases is not the Russian page"
[[ $(LC_ALL= LANG=ru_RU.UTF-8 man_page zelv-talk) == *"беседа с собеседницей Zelv Chatora без окна"* ]] ||
  fail "LANG=ru_RU.UTF-8 man zelv-talk is not the Russian page"

# The tools speak the locale's language, from the catalogue installed beside them.
[[ $(env -u LC_ALL LANG=ru_RU.UTF-8 "$root/usr/bin/zelv-phrases" --help) == "Использование: zelv-phrases"* ]] ||
  fail "zelv-phrases --help is not Russian under LANG=ru_RU.UTF-8"
[[ $(env -u LC_ALL LANG=C.UTF-8 "$root/usr/bin/zelv-phrases" --help) == "Usage: zelv-phrases"* ]] ||
  fail "zelv-phrases --help is not English under LANG=C.UTF-8"

# zelv-talk in a UTF-8 terminal: she learns the phrase as Windows-1251 with CR LF.
mkdir -p "$work/talk"
: >"$work/talk/Zelv1.dat"
talked=$(cd "$work/talk" && printf 'Привет\n' | LC_ALL=ru_RU.UTF-8 "$root/usr/bin/zelv-talk" 1) ||
  fail "zelv-talk failed: $talked"
[[ $talked == *$'\n - Привет.\n Zelv: - '* ]] || fail "zelv-talk did not talk UTF-8: $talked"
cmp -s "$work/talk/Zelv1.dat" <(printf 'Привет.\r\n' | iconv -f UTF-8 -t WINDOWS-1251) ||
  fail "zelv-talk stored $(od -c "$work/talk/Zelv1.dat" | head -n 2)"

# A new user types the command from the home folder: the starter files are copied to
# ~/.local/share/zelv-chatora, the window opens there, and a phrase typed is learned there.
start_private_display ru || fail "no private display"
home=$work/home
mkdir -p "$home"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/zelv-chatora.desktop" | head -n1)
[[ $exec_line == zelv-chatora ]] || fail "the menu entry starts $exec_line, not the command zelv-chatora"
(cd "$home" && exec env -u XDG_DATA_HOME HOME="$home" PATH="$root/usr/bin:$PATH" zelv-chatora \
  >"$work/program.log" 2>&1) &
program_pid=$!
class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/zelv-chatora.desktop")
window=$(timeout 20 xdotool search --sync --class "^$class\$" | head -n1) ||
  fail "no window of class $class"
[[ $(xdotool getwindowname "$window") == "Zelv Chatora" ]] || fail "window named $(xdotool getwindowname "$window")"
[[ $(readlink -f "/proc/$program_pid/exe") == "$root/$program" ]] || fail "the unpacked program is not the one running"
folder=$home/.local/share/zelv-chatora
[[ $(readlink -f "/proc/$program_pid/cwd") == "$folder" ]] || fail "the program runs in $(readlink -f "/proc/$program_pid/cwd")"
for name in Zelv1.dat Zelv2.dat Zelv3.dat; do
  cmp -s "$folder/$name" "$source_dir/data/$name" || fail "$name was not copied for the new user"
done

# Companion 1 is chosen (Tab to Ok, Enter), and «Проверка пакета» is typed and said.
xdotool windowfocus --sync "$window"
xdotool key --delay 50 Tab Return
sleep 0.5
xdotool key --delay 30 shift+Cyrillic_pe Cyrillic_er Cyrillic_o Cyrillic_ve Cyrillic_ie Cyrillic_er \
  Cyrillic_ka Cyrillic_a space Cyrillic_pe Cyrillic_a Cyrillic_ka Cyrillic_ie Cyrillic_te Cyrillic_a Return
printf 'Проверка пакета.\r\n' | iconv -f UTF-8 -t WINDOWS-1251 >"$work/line"
learned_line() { tail -c "$(stat -c %s "$work/line")" "$folder/Zelv1.dat" | cmp -s - "$work/line"; }
wait_for 10 learned_line || fail "the phrase typed was not learned into $folder/Zelv1.dat"

# Closed as a user would: Alt+Ф opens "Файл", Х picks "Выход".
xdotool windowfocus --sync "$window"
xdotool key --delay 100 alt+Cyrillic_ef Cyrillic_ha
wait_for 10 program_gone || fail "the program did not end by its menu"
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status -eq 0 ]] || fail "the program ended with status $status"
# The menu entry's second action: the memory window over the same folder, Russian throughout.
(cd "$home" && exec env -u XDG_DATA_HOME HOME="$home" PATH="$root/usr/bin:$PATH" zelv-chatora --memory \
  >"$work/program.log" 2>&1) &
program_pid=$!
window=$(timeout 20 xdotool search --sync --name '^Память Zelv Chatora$' | head -n1) ||
  fail "zelv-chatora --memory showed no memory window"
[[ $(readlink -f "/proc/$program_pid/exe") == "$root/$memory" ]] || fail "the unpacked memory window is not the one running"
[[ $(tr '\0' ' ' <"/proc/$program_pid/cmdline") == *" $folder " ]] || fail "the memory window reads another folder"
kill "$program_pid"
wait "$program_pid" || true
program_pid=""
echo "debian-package: $(basename "$deb"): ${#expected[@]} files, Depends: $depends"
