#!/bin/bash
# The real window as a screen reader meets it: under an X server and a D-Bus session bus of its
# own, with the accessibility bus up, walk the program's AT-SPI tree (tests/smoke/atspi_walk.py)
# and fail on any unnamed or duplicate-named object.
#
#   window_atspi.sh PROGRAM TRACE       (TRACE: kelvara-trace, whose --layout says what the tree holds)
#
# Exits 77 (skipped) only when Xvfb, xdotool, dbus-daemon, dbus-send, the accessibility bus
# launcher or a python3 with the AT-SPI bindings (python3-gi, gir1.2-atspi-2.0) is missing.
set -uo pipefail
prog=${1:?usage: window_atspi.sh PROGRAM TRACE}
trace=${2:?usage: window_atspi.sh PROGRAM TRACE}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=scripts/xharness.sh
source "$here/../../scripts/xharness.sh"
if tool=$(missing_tool Xvfb xdotool dbus-daemon dbus-send); then
    echo "SKIP: $tool is not installed"
    exit 77
fi
launcher=
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [[ -x $l ]] && launcher=$l && break
done
[[ -n $launcher ]] || { echo "SKIP: at-spi-bus-launcher (at-spi2-core) is not installed"; exit 77; }
# The bindings come with the distribution's python3, which need not be the first on PATH.
python=
for p in python3 /usr/bin/python3; do
    if command -v "$p" >/dev/null &&
        "$p" -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null; then
        python=$p
        break
    fi
done
[[ -n $python ]] || { echo "SKIP: no python3 with the AT-SPI bindings (python3-gi, gir1.2-atspi-2.0)"; exit 77; }
[[ -x $prog ]] || { echo "FAIL: no program at $prog"; exit 1; }

xh_begin
trap xh_end EXIT
trap 'exit 130' INT TERM
tmp=$XH_DIR
# fail WHY: says why, then what the program and the buses printed.
fail() {
    printf 'FAIL: %s\n' "$*"
    local log
    for log in "$tmp/program.log" "$tmp/bus.log"; do
        [[ -s $log ]] && printf -- '--- %s\n%s\n' "${log##*/}" "$(cat "$log")"
    done
    exit 1
}
xh_layout "$trace" || fail "$trace --layout"
xh_xvfb || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"

# A session bus of its own, its socket in the scratch folder; what it starts (the accessibility
# bus and its registry) inherits the private XDG_RUNTIME_DIR and DISPLAY, so it too stays in here.
: >"$tmp/bus-address"
dbus-daemon --session --nofork --nopidfile --address="unix:path=$tmp/bus" --print-address=3 \
    3>"$tmp/bus-address" >"$tmp/bus.log" 2>&1 &
xh_pids+=($!)
for _ in $(seq 100); do [[ -s $tmp/bus-address ]] && break; sleep 0.1; done
[[ -s $tmp/bus-address ]] || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus-address")
export DBUS_SESSION_BUS_ADDRESS
# Asking for the accessibility bus's address starts it (the bus activates $launcher).
a11y=
for _ in $(seq 100); do
    a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null) &&
        [[ -n $a11y ]] && break
    sleep 0.1
done
[[ -n $a11y ]] || fail "no accessibility bus ($launcher) on the session bus"
echo "accessibility bus at ${a11y// /}"

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
xh_window "$prog" || fail "no window \"Kelvara Simulation\" within 20 s"
timeout 120 "$python" "$here/atspi_walk.py" "$XH_PROGRAM" "$tmp/layout.json" || fail "the accessibility tree (above)"
kill -0 "$XH_PROGRAM" 2>/dev/null || fail "the program ended"
