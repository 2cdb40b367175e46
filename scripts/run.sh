#!/usr/bin/env bash
# Installs what is missing, builds Corvale and starts the tray application on the user's desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no desktop to show Corvale on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "run: start it from a graphical session; the tests (scripts/test.sh) need no desktop." >&2
  exit 1
fi

scripts/build.sh

if [[ -z "${WAYLAND_DISPLAY:-}" ]] && ! xdpyinfo >/dev/null 2>&1; then
  echo "run: the display $DISPLAY cannot be reached, so Corvale cannot start there." >&2
  exit 1
fi
exec build/bin/corvale
