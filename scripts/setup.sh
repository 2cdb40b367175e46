#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Corvale needs and that is missing.
# Idempotent and non-interactive; refreshes the package lists only when something must be installed.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config gettext ccache
  # core library and helper
  libsqlite3-dev libssl-dev libplist-dev libplist++-dev nlohmann-json3-dev libexpected-dev libicu-dev
  libxcb1-dev libxau-dev libxdmcp-dev libxcb-xfixes0-dev libxcb-xtest0-dev libxcb-xkb-dev libxcb-xinput-dev libxcb-keysyms1-dev
  libxkbcommon-dev libxkbcommon-x11-dev
  # Wayland: the client library, wayland-scanner and the packaged protocol definitions
  libwayland-dev wayland-protocols plasma-wayland-protocols
  # application
  qt6-base-dev qt6-svg-dev qt6-tools-dev
  # opening folders in the desktop's file manager
  xdg-utils
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xclip xsel xdotool x11-xkb-utils x11-xserver-utils trayer x11-utils fonts-dejavu-core desktop-file-utils
  openbox dbus dbus-daemon dbus-bin
  # Wayland: headless compositors (sway with its Xwayland, and KWin as a second one), the clipboard
  # peers
  sway xwayland kwin-wayland wl-clipboard wtype grim
  # KWin trusts programs with its window list as their desktop entries say, read from the service
  # cache that kbuildsycoca5 builds
  libkf5service-bin
  # Qt on Wayland: the platform plugin, which the application uses in a Wayland session, as the tests'
  # Wayland paste target does
  qt6-wayland
  # validating the desktop entry and the AppStream metadata that are installed, and reading the history
  # as a user can
  appstream sqlite3
  # the benchmark report reads the benchmarks' JSON
  jq
  # fuzzing (scripts/fuzz.sh): clang with its libFuzzer and sanitizer runtimes; clang 14 cannot compile
  # the C++20 ranges of this compiler's standard library
  clang-16 libclang-rt-16-dev
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  ((EUID == 0)) || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
