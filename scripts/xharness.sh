# shellcheck shell=bash
# The window program under an X server of its own, for the scripts and the smoke tests: start Xvfb,
# start the window, find it, and place the pointer by the window description. Sourced; every file
# goes into $XH_DIR, a scratch folder the caller makes (xh_begin) and removes (xh_end):
# display, xvfb.log, runtime/, program.log, layout.json.

XH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
XH_DIR=${XH_DIR:-}
xh_pids=() # what the harness started, oldest first

# missing_tool TOOL...: prints the first TOOL that is not installed; fails when all of them are.
missing_tool() {
    local t
    for t; do
        command -v "$t" >/dev/null || {
            echo "$t"
            return 0
        }
    done
    return 1
}

# xh_begin: a fresh scratch folder in XH_DIR. xh_end: ends what the harness started and removes it.
# The program keeps where its History pane stood in its settings: under the scratch folder here,
# never in the user's own.
xh_begin() {
    XH_DIR=$(mktemp -d)
    export XDG_CONFIG_HOME=$XH_DIR/config
}
xh_end() {
    xh_stop
    [[ -z $XH_DIR ]] || rm -rf "$XH_DIR"
}

# xh_stop: ends what the harness started, newest first, and waits for each.
xh_stop() {
    local i
    for ((i = ${#xh_pids[@]} - 1; i >= 0; i--)); do
        kill "${xh_pids[i]}" 2>/dev/null || true
        wait "${xh_pids[i]}" 2>/dev/null || true
    done
    xh_pids=()
}

# xh_xvfb [SCREEN]: an Xvfb (1280x1024x24 unless SCREEN says otherwise) on a display number the server picks itself (it writes it to the
# descriptor it is given); exports DISPLAY, a private XDG_RUNTIME_DIR and QT_QPA_PLATFORM=xcb.
# Fails, its output in $XH_DIR/xvfb.log, when the server has not started within 10 s.
xh_xvfb() {
    : >"$XH_DIR/display"
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp 3>"$XH_DIR/display" >"$XH_DIR/xvfb.log" 2>&1 &
    xh_pids+=($!)
    local _
    for _ in $(seq 100); do [[ -s $XH_DIR/display ]] && break; sleep 0.1; done
    [[ -s $XH_DIR/display ]] || return 1
    DISPLAY=:$(head -n1 "$XH_DIR/display")
    [[ -d $XH_DIR/runtime ]] || mkdir -m 700 "$XH_DIR/runtime"
    export DISPLAY XDG_RUNTIME_DIR=$XH_DIR/runtime QT_QPA_PLATFORM=xcb
}

# xh_window PROGRAM [ARGS...]: starts it in the background (XH_PROGRAM, its output in
# $XH_DIR/program.log) and waits for its window (xh_find_window).
xh_window() {
    "$@" >"$XH_DIR/program.log" 2>&1 &
    XH_PROGRAM=$!
    xh_pids+=("$XH_PROGRAM")
    xh_find_window
}

# xh_find_window: XH_WID, the window "Kelvara Simulation" once it shows; fails when none has within 20 s.
xh_find_window() {
    XH_WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvara Simulation$' | head -n1) || true
    [[ -n $XH_WID ]]
}

# xh_layout TRACE: $XH_DIR/layout.json from kelvara-trace --layout, then xh_client_size.
xh_layout() {
    "$1" --layout >"$XH_DIR/layout.json" && xh_client_size
}

# xh_client_size: XH_CW and XH_CH, the client area's size in pixels at 96 dpi, from $XH_DIR/layout.json.
xh_client_size() {
    read -r _ _ XH_CW XH_CH < <("$XH_ROOT/scripts/layout-query" "$XH_DIR/layout.json" --window)
}

# xh_place: X, Y, WIDTH and HEIGHT of the window on the screen, XH_SCALE (screen pixels per client
# pixel) and XH_MENU (the menu bar: the window's height less the scaled client area).
xh_place() {
    eval "$(xdotool getwindowgeometry --shell "$XH_WID")"
    XH_SCALE=$(awk -v w="$WIDTH" -v c="$XH_CW" 'BEGIN{printf "%.4f", w / c}')
    XH_MENU=$(awk -v h="$HEIGHT" -v c="$XH_CH" -v s="$XH_SCALE" 'BEGIN{printf "%d", h - c * s + 0.5}')
}

# xh_centre NAME: the screen's "x y" of the middle of a control; fails when the layout has none of that name.
xh_centre() {
    local x y w h
    read -r x y w h < <("$XH_ROOT/scripts/layout-query" "$XH_DIR/layout.json" "$1") || return 1
    awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" -v s="$XH_SCALE" -v X="$X" -v Y="$Y" -v m="$XH_MENU" \
        'BEGIN{printf "%d %d\n", X + (x + w / 2) * s, Y + m + (y + h / 2) * s}'
}

# xh_click NAME: a click in the middle of a control.
xh_click() {
    local x y
    read -r x y < <(xh_centre "$1") || return 1
    xdotool mousemove --sync "$x" "$y" click 1
}

# xh_history_point NAME: the screen's "x y" of a History control, with the History pane open at the
# right of the network (as it opens on a screen with room for both; call xh_place before opening
# it): its middle, or for the list and the time line, which stretch with the pane, a point near
# their top left (a row near the top of the list). The pane lays its controls out at its own scale,
# which follows its width (at least the application's, at most the main window's), below its title
# bar, one line of the application's font as the menu bar is.
xh_history_point() {
    local x y w h hw _ wide
    read -r x y w h < <("$XH_ROOT/scripts/layout-query" "$XH_DIR/layout.json" "$1") || return 1
    read -r _ _ hw _ < <("$XH_ROOT/scripts/layout-query" "$XH_DIR/layout.json" --history) || return 1
    wide=$(xdotool getwindowgeometry --shell "$XH_WID" | sed -n "s/^WIDTH=//p")
    awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" -v hw="$hw" -v s="$XH_SCALE" -v cw="$XH_CW" \
        -v X="$X" -v Y="$Y" -v m="$XH_MENU" -v W="$wide" 'BEGIN{
            left = X + cw * s; top = Y + 2 * m
            k = (s > 1 ? s : 1); p = (W - cw * s) / hw; if (p < k) k = p; if (k < 0.5) k = 0.5
            dx = (w > 200 ? 100 : w / 2); dy = (h > 60 ? 30 : h / 2)
            printf "%d %d\n", left + (x + dx) * k, top + (y + dy) * k
        }'
}

# xh_speed_normal: Speed -> Normal through the menu bar. "Speed" is the bar's first title (its
# caption is wider than the bar is high, so one bar height in from the left is on it); its second
# entry is "Normal".
xh_speed_normal() {
    xdotool mousemove --sync $((X + XH_MENU)) $((Y + XH_MENU / 2)) click 1
    sleep 0.5
    xdotool key Down Down Return
}

# xh_rest_pointer: the pointer to a spot of the client area that no control covers (right of the
# run-control buttons, short of the demonstration panel's place), so that resting there repaints nothing.
xh_rest_pointer() {
    local x y w h
    read -r x y w h < <("$XH_ROOT/scripts/layout-query" "$XH_DIR/layout.json" cmdClear)
    xdotool mousemove --sync $((X + x + w + 4)) $((Y + XH_MENU + y + h / 2))
}
