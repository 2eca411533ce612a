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
# shellcheck source=scripts/xharness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xharness.sh"
if tool=$(missing_tool Xvfb xdotool import convert python3); then
    echo "window-shot: $tool is not installed" >&2
    exit 77
fi
[[ -x $prog ]] || { echo "window-shot: no program at $prog" >&2; exit 1; }

xh_begin
trap xh_end EXIT
xh_layout "$trace"
cw=$XH_CW ch=$XH_CH

xh_xvfb || { echo "window-shot: Xvfb did not start" >&2; cat "$XH_DIR/xvfb.log" >&2; exit 1; }
export QT_SCALE_FACTOR=1
xh_window "$prog" || { echo "window-shot: the window did not appear" >&2; cat "$XH_DIR/program.log" >&2; exit 1; }
# Until the first paint has surely reached the server.
sleep 0.5
xh_place
((WIDTH == cw && HEIGHT > ch)) || { echo "window-shot: window ${WIDTH}x$HEIGHT, client ${cw}x$ch" >&2; exit 1; }
import -window "$XH_WID" "$XH_DIR/window.png"
convert "$XH_DIR/window.png" -crop "${cw}x${ch}+0+$((HEIGHT - ch))" +repage "$client_out"
[[ -z $window_out ]] || cp "$XH_DIR/window.png" "$window_out"
echo "window-shot: $client_out (${cw}x$ch below a $((HEIGHT - ch)) px menu bar)"
