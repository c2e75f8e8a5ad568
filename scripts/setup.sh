# Shared set-up for ./run and ./run-tests: installs missing Debian packages, then configures and
# builds into build/. Sourced, not run; expects $ROOT to be the project's top folder.

zelv_install_packages() {
  local wanted missing=()
  mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$ROOT/scripts/debian-packages")
  for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# zelv_build [TARGET...]: configures build/ and builds the targets named, or everything. Both
# scripts configure alike, so ./run and ./run-tests share one build folder.
zelv_build() {
  local generator=() targets=()
  [ -f "$ROOT/build/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S "$ROOT" -B "$ROOT/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$ROOT/build" --parallel "$(nproc)" "${targets[@]}"
}
