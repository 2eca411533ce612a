#!/usr/bin/env bash
# The window program's picture at start-up, for comparing the page with it: starts the program in
# its own Xvfb, waits until it shows, and saves its client area (the window without its menu bar)
# and the whole window.
#
#   tests/web/window-shot.sh PROGRAM TRACE CLIENT.png [WINDOW.png]
#
# TRACE is kelvara-trace, whose --layout gives the client area's size. Exits 77 when Xvfb,
# xdotool or ImageMagick is missing.
set -euo pipefail
prog=${1:?usage: window-shot.sh PROGRAM TRACE CLIENT.png [WINDOW.png]}
trace=${2:?usage: window-shot.sh PROGRAM TRACE CLIENT.png [WINDOW.png]}
client_out=${3:?usage: window-shot.sh PROGRAM TRACE CLIENT.png [WINDOW.png]}
window_out=${4:-}
for tool in Xvfb xdotool import convert python3; do
    command -v "$tool" >/dev/null || { echo "window-shot: $tool is not installed" >&2; exit 77; }
done
[[ -x $prog ]] || { echo "window-shot: no program at $prog" >&2; exit 1; }

tmp=$(mktemp -d)
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
"$trace" --layout >"$tmp/layout.json"
read -r _ _ cw ch < <(python3 -c 'import json,sys; print(*json.load(open(sys.argv[1]))["window"]["pixels"])' "$tmp/layout.json")

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
[[ -s $tmp/display ]] || { echo "window-shot: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
DISPLAY=:$(head -n1 "$tmp/display")
export DISPLAY
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR=$tmp/runtime QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1

"$prog" >"$tmp/program.log" 2>&1 &
pids+=($!)
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvara Simulation$' | head -n1) || true
[[ -n $wid ]] || { echo "window-shot: the window did not appear" >&2; cat "$tmp/program.log" >&2; exit 1; }
# Until the first paint has surely reached the server.
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
((WIDTH == cw && HEIGHT > ch)) || { echo "window-shot: window ${WIDTH}x$HEIGHT, client ${cw}x$ch" >&2; exit 1; }
import -window "$wid" "$tmp/window.png"
convert "$tmp/window.png" -crop "${cw}x${ch}+0+$((HEIGHT - ch))" +repage "$client_out"
[[ -z $window_out ]] || cp "$tmp/window.png" "$window_out"
echo "window-shot: $client_out (${cw}x$ch below a $((HEIGHT - ch)) px menu bar)"
