#!/bin/bash
# How the window program starts and ends outside its window, in a real X server:
#  - without a display (DISPLAY unset, a display where no server runs, an unknown QT_QPA_PLATFORM)
#    it prints one line on standard error and exits 1;
#  - a window destroyed by another client (xdotool windowclose) ends the program with status 0;
#  - SIGTERM, SIGINT and SIGHUP close the window through its event loop, and the program exits
#    (rather than dying by the signal) with status 128 + the signal's number, also while a dialog
#    or the box of a refused lesson is up.
#
#   window_ends.sh PROGRAM
#
# Exits 77 (skipped) only when Xvfb, xdotool or python3 is missing.
set -uo pipefail
prog=${1:?usage: window_ends.sh PROGRAM}
# shellcheck source=scripts/xharness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xharness.sh"
if tool=$(missing_tool Xvfb xdotool python3); then
    echo "SKIP: $tool is not installed"
    exit 77
fi
[[ -x $prog ]] || { echo "FAIL: no program at $prog"; exit 1; }

xh_begin
tmp=$XH_DIR
ppid_=
pid=
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
    [[ -n $ppid_ ]] && wait "$ppid_" 2>/dev/null
    xh_end
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR=$tmp/runtime

# --- no display ----------------------------------------------------------------------------------
# A display number with no server behind it: no socket of that number exists.
free=200
while [[ -e /tmp/.X11-unix/X$free || -e /tmp/.X$free-lock ]]; do free=$((free + 1)); done
no_display() {  # no_display NAME EXPECTED-START-OF-LINE ENV...
    local name=$1 want=$2
    shift 2
    local rc=0
    env -u WAYLAND_DISPLAY "$@" timeout 20 "$prog" >"$tmp/out" 2>"$tmp/err" || rc=$?
    local lines
    lines=$(wc -l <"$tmp/err")
    if ((rc != 1)); then
        fail "$name: exit status $rc, not 1: $(head -c 300 "$tmp/err")"
    elif ((lines != 1)) || ! grep -qF -- "$want" "$tmp/err"; then
        fail "$name: standard error is not the one line \"$want...\": $(head -c 300 "$tmp/err")"
    elif [[ -s $tmp/out ]]; then
        fail "$name: wrote on standard output"
    else
        echo "ok: $name: $(cat "$tmp/err")"
    fi
}
no_display "DISPLAY unset" "kelvara-simulation: no display: DISPLAY is not set;" -u DISPLAY -u QT_QPA_PLATFORM
no_display "no server at :$free" "kelvara-simulation: cannot open the display :$free (DISPLAY): no X server" \
    -u QT_QPA_PLATFORM DISPLAY=:$free
no_display "unknown platform" "kelvara-simulation: there is no display platform \"nonesuch\" (QT_QPA_PLATFORM)" \
    QT_QPA_PLATFORM=nonesuch

# --- ending in a real X server ---------------------------------------------------------------------
xh_xvfb || { echo "FAIL: Xvfb did not start: $(cat "$tmp/xvfb.log")"; exit 1; }

# The program is started by a launcher that tells an exit ("exit 143") from a death by a signal
# ("signal 15"), which a shell's $? does not, with SIGINT and SIGHUP at their defaults (a background
# job of a script starts with SIGINT ignored).
cat >"$tmp/launch.py" <<'PY'
import signal, subprocess, sys
def defaults():
    for s in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
        signal.signal(s, signal.SIG_DFL)
p = subprocess.Popen(sys.argv[2:], preexec_fn=defaults)
open(sys.argv[1] + ".pid", "w").write(str(p.pid))
rc = p.wait()
open(sys.argv[1], "w").write("signal %d" % -rc if rc < 0 else "exit %d" % rc)
PY
# start [ARG...]: the program with its window up; pid is the program's, wid its window.
start() {
    rm -f "$tmp/status" "$tmp/status.pid"
    python3 "$tmp/launch.py" "$tmp/status" "$prog" "$@" >"$tmp/program.log" 2>&1 &
    ppid_=$!
    xh_find_window
    wid=$XH_WID
    pid=$(cat "$tmp/status.pid")
    [[ -n $wid ]]
}
# ends NAME WANT: the program ends within 10 s as WANT ("exit 0") and prints nothing.
ends() {
    local name=$1 want=$2 rc
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "$name: still running 10 s later"
        kill -KILL "$pid" 2>/dev/null
    fi
    wait "$ppid_"
    ppid_=
    rc=$(cat "$tmp/status" 2>/dev/null)
    if [[ $rc != "$want" ]]; then
        fail "$name: ended by $rc, not $want: $(head -c 300 "$tmp/program.log")"
    elif [[ -s $tmp/program.log ]]; then
        fail "$name: printed $(head -c 300 "$tmp/program.log")"
    else
        echo "ok: $name: $rc"
    fi
}

if start; then
    # In the middle of the work: the network busy, the window repainting.
    xdotool key --window "$wid" ctrl+f
    sleep 0.3
    xdotool windowclose "$wid"
    ends "window destroyed by another client" "exit 0"
else
    fail "no window within 20 s"
fi
for sig in TERM INT HUP; do
    if start; then
        xdotool key --window "$wid" ctrl+f
        sleep 0.3
        kill -"$sig" "$pid"
        ends "SIG$sig" "exit $((128 + $(kill -l "$sig")))"
    else
        fail "no window within 20 s (SIG$sig)"
    fi
done

# With a dialog in its own event loop up (Extras -> Open Lesson...): F10 opens Speed, three titles
# back round the bar is Extras, its first entry chosen; two down (Event Timer is greyed and passed
# over) is Open Lesson...
if start; then
    sleep 0.5
    xdotool key --window "$wid" F10
    sleep 0.4
    xdotool key Left Left Left
    sleep 0.4
    xdotool key Down Down Return
    if timeout 10 xdotool search --sync --onlyvisible --name '^Open Lesson$' >/dev/null; then
        kill -TERM "$pid"
        ends "SIGTERM with the Open Lesson dialog up" "exit 143"
    else
        fail "Extras -> Open Lesson... showed no dialog"
        kill -KILL "$pid" 2>/dev/null
        wait "$ppid_"
        ppid_=
    fi
else
    fail "no window within 20 s (Open Lesson dialog)"
fi

# A FIFO as the lesson once kept the program in open() for ever, deaf to SIGTERM: now it says so in
# its box, and the signal ends the program with the box up.
mkfifo "$tmp/lesson.txt"
if start "$tmp/lesson.txt"; then
    sleep 0.5
    kill -TERM "$pid"
    ends "SIGTERM with a FIFO's lesson box up" "exit 143"
else
    fail "no window within 20 s (a FIFO as the lesson)"
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
fi

((failures == 0)) || exit 1
echo "PASS: every start and end case"
