#!/usr/bin/env bash
# Takes the README's pictures of the tray menus: the application runs on a private Xvfb screen with a
# window manager (openbox) and a tray (trayer), its history holding a text, an image and two files
# copied with xclip; the status menu (opened by a click on the icon) and the quick menu (opened by the
# menu shortcut) and the history, preferences and About windows are photographed at scale 1 and 2
# into docs/screenshots/ (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
output=${1:-docs/screenshots}
mkdir -p "$output"
output=$(cd "$output" && pwd)

scripts/build.sh >&2

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Large enough for the history window at scale 2.
width=2560 height=1440
mkdir -p "$work/screen"
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -fbdir "$work/screen" -nolisten tcp 3>"$work/display" &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
dbus-daemon --session --fork --print-address=4 --print-pid=5 4>"$work/bus" 5>"$work/bus-pid"
pids+=("$(cat "$work/bus-pid")")
export DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus")
openbox --sm-disable & pids+=($!)
trayer --edge top --align right --widthtype request --height 32 --transparent true --alpha 0 \
  --tint 0xdddddd & pids+=($!)
sleep 1
# A calm desktop behind the menus rather than the bare screen's black; after the window manager,
# which paints the screen as it starts.
xsetroot -solid '#4a6274'

export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
mkdir -p "$HOME/Documents"
printf 'quarterly figures' >"$HOME/Documents/Quarterly report.pdf"
printf 'notes' >"$HOME/Documents/Meeting notes.txt"

# A picture to copy: a small gradient, written without image tools.
python3 - "$work/picture.png" <<'PYTHON'
import struct, sys, zlib
w, h = 160, 100
rows = b''.join(b'\0' + bytes(v for x in range(w) for v in (40 + x, 90 + y, 200 - x // 2)) for y in range(h))
chunk = lambda kind, data: struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PYTHON

copy() {  # copy TYPE FILE: another client takes the clipboard, then Corvale keeps the copy
  xclip -quiet -selection clipboard -t "$1" -i "$2" & pids+=($!)
  sleep 1.5
}

shoot() {  # shoot NAME X Y WIDTH HEIGHT
  sleep 0.8
  python3 "$root/scripts/xwd-to-png.py" "$work/screen/Xvfb_screen0" "$output/$1.png" "$2,$3,$4,$5"
  echo "screenshots: $output/$1.png" >&2
}

status_menu() {  # status_menu KEY...: clicks the tray icon and types KEYs into the status menu
  local icon WINDOW X Y WIDTH HEIGHT SCREEN
  icon=$(xdotool search --class corvale | head -1)
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  sleep 0.8
  xdotool key "$@"
}

shoot_window() {  # shoot_window NAME TITLE: photographs the window titled TITLE, then closes it
  local window X Y WIDTH HEIGHT
  sleep 1.5
  window=$(xdotool search --sync --onlyvisible --name "^$2\$" | head -1)
  # The window's own place on the screen, inside the window manager's frame.
  read -r X Y WIDTH HEIGHT < <(xwininfo -id "$window" | awk -F: '
    /Absolute upper-left X/ {x = $2} /Absolute upper-left Y/ {y = $2} /Width/ {w = $2} /Height/ {h = $2}
    END {print x, y, w, h}')
  shoot "$1" "$X" "$Y" "$WIDTH" "$HEIGHT"
  # Closed as a user closes it, through the window manager.
  xdotool windowactivate --sync "$window" key alt+F4
  sleep 0.5
}

for scale in 1 2; do
  QT_SCALE_FACTOR=$scale build/bin/corvale & app=$!
  pids+=("$app")
  sleep 3
  if [[ $scale == 1 ]]; then
    printf 'Meet at the north entrance at 9:30, bring the signed forms.' >"$work/text"
    copy text/plain "$work/text"
    copy image/png "$work/picture.png"
    printf 'file://%s\r\nfile://%s\r\n' "$HOME/Documents/Quarterly%20report.pdf" "$HOME/Documents/Meeting%20notes.txt" \
      >"$work/files"
    copy text/uri-list "$work/files"
    printf 'git log --oneline --graph' >"$work/command"
    copy text/plain "$work/command"
  fi
  suffix=$([[ $scale == 1 ]] && echo "" || echo "@2x")

  # The status menu under the tray icon, with its history submenu open.
  status_menu Down Right Down
  shoot "status-menu$suffix" $((width - 1100 * scale / 2 - 100 * scale)) 0 $((1100 * scale / 2 + 100 * scale)) $((320 * scale))
  xdotool key Escape Escape
  sleep 0.5

  # The quick menu at the pointer.
  xdotool mousemove 60 80 key super+shift+v
  sleep 0.8
  xdotool key Down Down
  shoot "quick-menu$suffix" 40 60 $((520 * scale)) $((300 * scale))
  xdotool key Escape
  sleep 0.5

  # The windows, opened from the status menu's rows.
  status_menu Down Down Return
  shoot_window "history-window$suffix" 'Clipboard History'
  status_menu Down Down Down Return
  shoot_window "preferences-window$suffix" 'Corvale Preferences'
  status_menu Down Down Down Down Return
  shoot_window "about-window$suffix" 'About Corvale'
  kill "$app"; wait "$app" 2>/dev/null || true
done
