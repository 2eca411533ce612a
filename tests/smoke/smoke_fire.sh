#!/bin/bash
# The real program in a real X server: click FIRE on "Panel 1" and check that the fire reaches
# every panel, by the colour of the screen pixels of the indicators.
#
#   smoke_fire.sh PROGRAM TRACE       (TRACE: kelvara-trace, whose --layout says where controls are)
#
# Exits 77 (skipped) only when Xvfb, xdotool, python3 or ImageMagick's import / convert is missing.
set -uo pipefail
prog=${1:?usage: smoke_fire.sh PROGRAM TRACE}
trace=${2:?usage: smoke_fire.sh PROGRAM TRACE}
# shellcheck source=scripts/xharness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xharness.sh"
if tool=$(missing_tool Xvfb xdotool import convert python3); then
    echo "SKIP: $tool is not installed"
    exit 77
fi
[[ -x $prog ]] || { echo "FAIL: no program at $prog"; exit 1; }

xh_begin
tmp=$XH_DIR
trap xh_end EXIT
trap 'exit 130' INT TERM
fail() {
    echo "FAIL: $*"
    [[ -s $tmp/program.log ]] && { echo "--- program output"; cat "$tmp/program.log"; }
    [[ -n ${SMOKE_KEEP:-} && -f $tmp/shot.png ]] && cp "$tmp/shot.png" "$SMOKE_KEEP" && echo "screenshot kept in $SMOKE_KEEP"
    exit 1
}
xh_layout "$trace" || fail "$trace --layout"

xh_xvfb || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
xh_window "$prog" || fail "no window \"Kelvara Simulation\" within 20 s"
ppid_=$XH_PROGRAM
sleep 0.5
# The client area's size comes from the layout; the menu bar takes the rest of the window's height.
xh_place
scale=$XH_SCALE menu=$XH_MENU cw=$XH_CW ch=$XH_CH
(( menu > 0 && menu < 100 )) || fail "window ${WIDTH}x${HEIGHT} does not fit a ${cw}x${ch} client area under a menu bar"
echo "window $XH_WID at $X,$Y size ${WIDTH}x${HEIGHT}, scale $scale, menu bar $menu px"

# centre NAME -> screen x y of the middle of a control
centre() { xh_centre "$1" || fail "no control $1 in the layout"; }
shot() { import -window root "$tmp/shot.png" || fail "screenshot failed"; }
rgb() {  # rgb X Y -> "R G B" of the last screenshot
    convert "$tmp/shot.png" -format "%[fx:int(255*p{$1,$2}.r+0.5)] %[fx:int(255*p{$1,$2}.g+0.5)] %[fx:int(255*p{$1,$2}.b+0.5)]" info:
}
is_red() { (( $1 > 200 && $2 < 60 && $3 < 60 )); }
fire_centre() {  # fire_centre PANEL J -> screen x y of shpFire(6 PANEL + J)
    centre "shpFire($(( 6 * $1 + $2 )))"
}

shot
read -r x y < <(fire_centre 0 0)
read -r r g b < <(rgb "$x" "$y")
is_red "$r" "$g" "$b" && fail "Panel 1's own fire indicator is red before any click ($r,$g,$b)"

read -r fx fy < <(centre "cmdFire(0)")
echo "clicking FIRE of Panel 1 at $fx,$fy"
xdotool mousemove --sync "$fx" "$fy" click 1

# At Slow speed both copies have gone round the ring in about 2.6 s; allow for a loaded machine.
lit=()
for _ in $(seq 30); do
    sleep 1
    kill -0 "$ppid_" 2>/dev/null || fail "the program ended"
    shot
    lit=()
    for p in 0 1 2 3 4 5; do
        read -r x y < <(fire_centre "$p" 0)
        read -r r g b < <(rgb "$x" "$y")
        is_red "$r" "$g" "$b" && lit+=("$p")
    done
    (( ${#lit[@]} == 6 )) && break
done
(( ${#lit[@]} == 6 )) || fail "after 30 s only panels ${lit[*]:-none} (0-based) show Panel 1's fire"
read -r x y < <(fire_centre 0 1)
read -r r g b < <(rgb "$x" "$y")
is_red "$r" "$g" "$b" && fail "shpFire(1) is red although Panel 2 raised no fire ($r,$g,$b)"
echo "PASS: every panel shows Panel 1's fire; shpFire(1) is $r,$g,$b"
