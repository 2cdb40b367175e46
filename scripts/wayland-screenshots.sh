#!/usr/bin/env bash
# Photographs what a Wayland desktop changes in Corvale, into docs/screenshots/ (or the folder given):
# on a headless sway, the quick menu over the desktop and the Shortcuts page of a desktop without a
# global-shortcuts portal; under a headless KWin, which offers neither a portal nor a virtual
# keyboard, the Shortcuts and Permissions pages. Needs root (sway
# runs as the unprivileged user 65534) and the packages of scripts/setup.sh; builds nothing, so run
# it after a build (build/bin/corvale).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$root/docs/screenshots}")
mkdir -p "$output"
program=$root/build/bin/corvale
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

as_sway_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

# A home, a session bus and a runtime folder of their own.
fresh_session() {  # fresh_session NAME
  export HOME=$work/$1 XDG_CONFIG_HOME=$work/$1/config XDG_DATA_HOME=$work/$1/data XDG_CACHE_HOME=$work/$1/cache
  mkdir -p "$XDG_CONFIG_HOME" "$work/$1/runtime"
  # The compositor's user reaches its runtime folder and configuration through these.
  chmod 755 "$work" "$work/$1"
  chmod 700 "$work/$1/runtime"
  dbus-daemon --session --nofork --print-address=1 >"$work/$1/bus" 2>/dev/null & pids+=($!)
  sleep 0.5
  export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/$1/bus")
}

copies() {
  wl-copy 'Meet at the north entrance at 9:30, bring the signed forms.'; sleep 0.7
  wl-copy --type text/html '<p>an <b>HTML</b> copy</p>'; sleep 0.7
  wl-copy 'git log --oneline --graph'; sleep 0.7
}

preferences_page() {  # preferences_page TAB_X: clicks the tab whose button's centre is TAB_X from the window's left
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool search --onlyvisible --name '^Corvale Preferences$' getwindowgeometry --shell)"
  xdotool mousemove $((X + $1)) $((Y + 38)) click 1
  sleep 1.2
}

# --- sway, with its Xwayland for Corvale's windows -------------------------------------------------
fresh_session sway
runtime=$work/sway/runtime
chown 65534:65534 "$runtime"
cat >"$work/sway/sway.conf" <<CONFIG
xwayland enable
output HEADLESS-1 resolution 1280x800 bg #4a5a6e solid_color
exec env > $runtime/environment
CONFIG
as_sway_user env HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  sway --config "$work/sway/sway.conf" >"$work/sway/sway.log" 2>&1 & pids+=($!)
for _ in $(seq 50); do [[ -s $runtime/environment ]] && break; sleep 0.2; done
export $(grep -E '^(DISPLAY|WAYLAND_DISPLAY)=' "$runtime/environment")
export XDG_RUNTIME_DIR=$runtime XDG_CURRENT_DESKTOP=sway
for _ in $(seq 50); do as_sway_user env DISPLAY="$DISPLAY" xhost +si:localuser:root >/dev/null && break; sleep 0.2; done
QT_QPA_PLATFORM=xcb "$program" >"$work/sway/corvale.log" 2>&1 & pids+=($!)
sleep 3
copies
"$program" menu; sleep 1.2
wtype -s 300 -k Down -k Down; sleep 0.5
grim "$output/wayland-quick-menu.png"
wtype -s 300 -k Escape; sleep 0.5
"$program" preferences; sleep 2
preferences_page 384
grim "$output/wayland-preferences-shortcuts-sway.png"
echo "screenshots: $output/wayland-quick-menu.png $output/wayland-preferences-shortcuts-sway.png" >&2
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()

# --- KWin, with Corvale's windows on an Xvfb of their own ------------------------------------------
fresh_session kwin
export XDG_RUNTIME_DIR=$work/kwin/runtime XDG_CURRENT_DESKTOP=KDE
mkdir -p "$work/kwin/screen"
Xvfb :79 -screen 0 1280x800x24 -fbdir "$work/kwin/screen" -nolisten tcp & pids+=($!)
sleep 1
export DISPLAY=:79
openbox --sm-disable & pids+=($!)
# KWin refuses to run under its installed name without the capability that a sandbox drops.
cp /usr/bin/kwin_wayland "$work/kwin/kwin_wayland"
WAYLAND_DISPLAY= "$work/kwin/kwin_wayland" --virtual --socket corvale-screenshots >"$work/kwin/kwin.log" 2>&1 & pids+=($!)
sleep 4
export WAYLAND_DISPLAY=corvale-screenshots
QT_QPA_PLATFORM=xcb "$program" >"$work/kwin/corvale.log" 2>&1 & pids+=($!)
sleep 3
copies
"$program" preferences; sleep 2
for tab in shortcuts:384 permissions:472; do
  preferences_page "${tab#*:}"
  eval "$(xdotool search --onlyvisible --name '^Corvale Preferences$' getwindowgeometry --shell)"
  xdotool mousemove 0 799
  sleep 0.3
  # From the top of the window manager's frame.
  python3 "$root/scripts/xwd-to-png.py" "$work/kwin/screen/Xvfb_screen0" \
    "$output/wayland-preferences-${tab%%:*}-kwin.png" "$X,$((Y - 24)),$WIDTH,$((HEIGHT + 24))"
  echo "screenshots: $output/wayland-preferences-${tab%%:*}-kwin.png" >&2
done
