#!/usr/bin/env bash
# Takes the README's pictures: the application runs on a private Xvfb screen with a window manager
# (openbox) and a tray (trayer), its history holding a text, an image and two files copied with xclip.
# The status menu (opened by a click on the icon), the quick menu (opened by the menu shortcut), the
# history and About windows, each page of the preferences and the chooser of applications to ignore
# are photographed at scale 1 and 2, in the light palette and in a dark one, into docs/screenshots/
# (or the folder given). The desktop is told to Qt as a user's would be: GNOME for the light palette,
# KDE Plasma with the colours of a dark scheme in kdeglobals for the dark one; both name Adwaita as
# the icon theme.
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
sleep 1

export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
mkdir -p "$HOME/Documents" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"

# Installed applications for the chooser of applications to ignore.
while IFS=: read -r id name icon; do
  printf '[Desktop Entry]\nType=Application\nName=%s\nIcon=%s\nExec=true\n' "$name" "$icon" \
    >"$XDG_DATA_HOME/applications/$id.desktop"
done <<'ENTRIES'
org.example.Vault:Vault:dialog-password
org.example.Editor:Text Editor:accessories-text-editor
org.example.Terminal:Terminal:utilities-terminal
org.example.Calculator:Calculator:accessories-calculator
org.example.Browser:Web Browser:web-browser
ENTRIES

# The dark palette, as Plasma's Breeze Dark colour scheme writes it.
cat >"$work/kdeglobals" <<'KDEGLOBALS'
[Icons]
Theme=Adwaita

[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252

[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:View]
BackgroundAlternate=35,38,41
BackgroundNormal=27,30,32
ForegroundInactive=161,169,177
ForegroundLink=29,153,243
ForegroundNormal=239,240,241
ForegroundVisited=155,89,182

[Colors:Window]
BackgroundNormal=42,46,50
ForegroundNormal=239,240,241
KDEGLOBALS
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

window_named() {  # window_named TITLE: the visible window titled TITLE
  xdotool search --sync --onlyvisible --name "^$1\$" | head -1
}

window_place() {  # window_place TITLE: "X Y WIDTH HEIGHT" of the window inside the manager's frame
  xwininfo -id "$(window_named "$1")" | awk -F: '
    /Absolute upper-left X/ {x = $2} /Absolute upper-left Y/ {y = $2} /Width/ {w = $2} /Height/ {h = $2}
    END {print x, y, w, h}'
}

shoot_window() {  # shoot_window NAME TITLE: photographs the window titled TITLE
  local X Y WIDTH HEIGHT
  sleep 1.5
  read -r X Y WIDTH HEIGHT < <(window_place "$2")
  # The pointer out of the picture.
  xdotool mousemove 0 $((height - 1))
  shoot "$1" "$X" "$Y" "$WIDTH" "$HEIGHT"
}

close_window() {  # close_window TITLE: closes it as a user does, through the window manager
  xdotool windowactivate --sync "$(window_named "$1")" key alt+F4
  sleep 0.5
}

click_in() {  # click_in TITLE X Y: clicks X, Y (scaled) from the upper left corner; a negative Y counts from the bottom
  local X Y WIDTH HEIGHT
  read -r X Y WIDTH HEIGHT < <(window_place "$1")
  local x=$(($2 * scale)) y=$3
  ((y < 0)) && y=$((HEIGHT + y * scale)) || y=$((y * scale))
  xdotool mousemove $((X + x)) $((Y + y)) click 1
}

# The preferences' tabs, by the centre of their buttons in the window at scale 1.
preference_tabs=(general:78 exclusions:158 history:236 storage:306 shortcuts:384 permissions:472)

first=yes
for palette in light dark; do
  if [[ $palette == dark ]]; then
    export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5
    cp "$work/kdeglobals" "$XDG_CONFIG_HOME/kdeglobals"
    tint=0x2a2e32 desktop='#1d2327'
  else
    export XDG_CURRENT_DESKTOP=GNOME
    unset KDE_SESSION_VERSION
    rm -f "$XDG_CONFIG_HOME/kdeglobals"
    tint=0xdddddd desktop='#4a6274'
  fi
  trayer --edge top --align right --widthtype request --height 32 --transparent true --alpha 0 \
    --tint "$tint" & tray=$!
  pids+=("$tray")
  sleep 1
  # A calm desktop behind the menus rather than the bare screen's black.
  xsetroot -solid "$desktop"

  for scale in 1 2; do
    QT_SCALE_FACTOR=$scale build/bin/corvale & app=$!
    pids+=("$app")
    sleep 3
    if [[ $first == yes ]]; then
      printf 'Meet at the north entrance at 9:30, bring the signed forms.' >"$work/text"
      copy text/plain "$work/text"
      copy image/png "$work/picture.png"
      printf 'file://%s\r\nfile://%s\r\n' "$HOME/Documents/Quarterly%20report.pdf" "$HOME/Documents/Meeting%20notes.txt" \
        >"$work/files"
      copy text/uri-list "$work/files"
      printf 'git log --oneline --graph' >"$work/command"
      copy text/plain "$work/command"
    fi
    suffix=$([[ $palette == dark ]] && echo "-dark" || echo "")$([[ $scale == 2 ]] && echo "@2x" || echo "")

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
    close_window 'Clipboard History'
    status_menu Down Down Down Down Return
    shoot_window "about-window$suffix" 'About Corvale'
    close_window 'About Corvale'

    # Each page of the preferences; the window fits itself to the page.
    status_menu Down Down Down Return
    window_named 'Corvale Preferences' >/dev/null
    for tab in "${preference_tabs[@]}"; do
      click_in 'Corvale Preferences' "${tab#*:}" 38
      sleep 0.5
      if [[ ${tab%%:*} == exclusions ]]; then
        # The chooser, opened by the button at the page's bottom; the first time, it adds the Vault.
        click_in 'Corvale Preferences' 87 -33
        shoot_window "ignored-applications-chooser$suffix" 'Choose Applications to Ignore'
        if [[ $first == yes ]]; then xdotool type --delay 30 Vault; xdotool key Return; else xdotool key Escape; fi
        sleep 0.5
      fi
      shoot_window "preferences-${tab%%:*}$suffix" 'Corvale Preferences'
    done
    close_window 'Corvale Preferences'
    kill "$app"; wait "$app" 2>/dev/null || true
    first=no
  done
  kill "$tray"; wait "$tray" 2>/dev/null || true
done
