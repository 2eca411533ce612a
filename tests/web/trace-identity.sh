#!/usr/bin/env bash
# The trace tool compiled to WebAssembly and run by node prints byte for byte what the native one
# prints, on standard output and on standard error, and ends with the same exit status: for every
# scenario in scenarios/ as text, as JSON and with its SVG chart, for one read from standard input,
# for the two failures (bad input, a limit reached), for a scenario from a FIFO, for the chart's
# file (replaced only whole, kept when the trace fails, a FIFO, the scenario itself), for a reader
# that stops early and for every input of the parser's fuzz corpus. A closed standard input or
# output is the one difference node imposes: see the end.
#
#   tests/web/trace-identity.sh NATIVE_KELVARA_TRACE WASM_KELVARA_TRACE_JS
set -euo pipefail

if (($# != 2)); then
    echo "usage: $0 NATIVE_KELVARA_TRACE WASM_KELVARA_TRACE_JS" >&2
    exit 2
fi
native="$(realpath "$1")"
wasm="$(realpath "$2")"
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# run OUT IN PROGRAM ARGS...: stdout, stderr, the exit status and any chart into OUT.*, with IN as
# standard input. The chart option's value @SVG@ stands for OUT.svg.
run() {
    local out="$1" in="$2"
    shift 2
    local args=("${@//@SVG@/$out.svg}")
    local rc=0
    "${args[@]}" <"$in" >"$out.stdout" 2>"$out.stderr" || rc=$?
    echo "$rc" >"$out.status"
}

# check NAME IN ARGS...: runs both builds with ARGS and compares everything they produced.
check() {
    local name="$1" in="$2"
    shift 2
    local base
    base="$work/$(printf '%s' "$name" | tr -c 'A-Za-z0-9.-' '_')"
    run "$base.native" "$in" "$native" "$@"
    run "$base.wasm" "$in" node "$wasm" "$@"
    local what
    for what in status stdout stderr svg; do
        if [[ -e "$base.native.$what" || -e "$base.wasm.$what" ]] &&
            ! cmp -s "$base.native.$what" "$base.wasm.$what"; then
            echo "DIFF $name: $what (< native, > wasm)"
            diff <(cat "$base.native.$what" 2>/dev/null) <(cat "$base.wasm.$what" 2>/dev/null) | head -5 |
                sed "s|^|DIFF $name:   |" || true
            return 0
        fi
    done
    echo "same $name (exit $(cat "$base.native.status"))"
}
export -f run check
export native wasm work

# One case is three fields: its name, its standard input, its arguments (split on spaces).
cases="$work/cases"
for f in scenarios/*.txt; do
    printf '%s\0/dev/null\0%s\0' "$f" "$f" "$f --json" "--json $f" "$f --svg" "--svg @SVG@ $f"
done >"$cases"
# Standard input, and the failures: lines that do not parse, a run that hits its limit, a scenario
# that cannot be read and a chart that cannot be written.
printf 'at 0 fire 1\n+1s fire 9\nfrobnicate\n' >"$work/bad.txt"
printf 'at 0 fill all event buffers\nrun until quiet limit 1s\n' >"$work/limit.txt"
printf '%s\0%s\0%s\0' "stdin scenarios/fire-broken-link.txt" scenarios/fire-broken-link.txt - \
    "bad input" /dev/null "$work/bad.txt" "limit reached" /dev/null "--svg @SVG@ $work/limit.txt" \
    "missing scenario" /dev/null "$work/missing.txt" \
    "chart not writable" /dev/null "--svg $work/missing/chart.svg scenarios/fire-broken-link.txt" >>"$cases"
for f in tests/trace/corpus/*; do printf '%s\0/dev/null\0%s\0' "corpus $(basename "$f")" "$f"; done >>"$cases"
total=$(($(tr -cd '\0' <"$cases" | wc -c) / 3))

results="$work/results"
xargs -0 -n 3 -P "$(nproc)" bash -c 'check "$1" "$2" $3' _ <"$cases" >"$results"

# Cases a plain argument list cannot say, as shell lines: @T@ is the program, @D@ a folder of its
# own for each build, whose every entry (kind, link target, content) is compared afterwards too.
special() {
    local name="$1" line="$2" build program base
    base="$work/special-$(printf '%s' "$name" | tr -c 'A-Za-z0-9.-' '_')"
    for build in native wasm; do
        program="$native"
        [[ $build == wasm ]] && program="node $wasm"
        mkdir -p "$base.$build.d"
        local rc=0
        (
            cd "$base.$build.d" || exit 99
            eval "${line//@T@/$program}"
        ) >"$base.$build.stdout" 2>"$base.$build.stderr" || rc=$?
        echo "$rc" >"$base.$build.status"
        (cd "$base.$build.d" && find . -mindepth 1 -printf '%p %y %l\n' | sort &&
            find . -mindepth 1 -type f -exec sha256sum {} + | sort) >"$base.$build.files"
    done
    local what
    for what in status stdout stderr files; do
        if ! cmp -s "$base.native.$what" "$base.wasm.$what"; then
            echo "DIFF $name: $what (< native, > wasm)"
            diff "$base.native.$what" "$base.wasm.$what" | head -5 | sed "s|^|DIFF $name:   |" || true
            return 0
        fi
    done
    echo "same $name (exit $(cat "$base.native.status"))"
}
s="$PWD/scenarios/fire-round-ring.txt"
long="$PWD/scenarios/fill-all-load.txt"
{
    # A FIFO and a process substitution as the scenario are read as streams.
    special "scenario from a FIFO" "mkfifo f; cat $s >f & @T@ f; r=\$?; wait; exit \$r"
    special "scenario from <(...)" "@T@ <(cat $s)"
    # The chart's file: replaced only whole, kept byte for byte when the trace fails, written to a
    # FIFO as a stream, never in place of its scenario.
    special "chart over an old one" "echo old >c.svg; ln -s c.svg l.svg; @T@ --svg l.svg $s >/dev/null"
    special "chart kept when the trace fails" "echo old >c.svg; @T@ --svg c.svg $s >/dev/full"
    special "chart to a FIFO" "mkfifo f; cat f >got & @T@ --svg f $s >/dev/null; r=\$?; wait; exit \$r"
    special "chart naming its scenario" "cp $s s.txt; @T@ --svg s.txt s.txt"
    # A reader that stops early: the run ends quietly with status 1.
    special "reader stops early" "{ @T@ $long; echo \$? >status; } | head -c 10 >/dev/null; exit \$(cat status)"
} >>"$results"
total=$((total + 7))

# Where node makes the same impossible: node itself opens /dev/null for a standard stream that is
# closed when it starts, so the wasm tool cannot tell a closed standard input or output from
# /dev/null (native: status 2 "it is closed", and 1 "standard output is closed"). What is checked
# here is exactly that: closed, the wasm tool does what it does with /dev/null.
for stream in input output; do
    redirect="<"
    [[ $stream == output ]] && redirect=">"
    closed=$(cd "$work" && eval "node $wasm - $redirect&-" 2>&1; echo "status $?")
    null=$(cd "$work" && eval "node $wasm - $redirect/dev/null" 2>&1; echo "status $?")
    if [[ $closed == "$null" ]]; then
        echo "known difference: standard $stream closed, the wasm tool acts as with /dev/null (node opens it)"
    else
        echo "DIFF standard $stream closed: the wasm tool does not act as with /dev/null"
        total=$((total + 1))
    fi
done >>"$results"
sort -s -t: -k1,1 "$results" | grep -v '^same corpus' || true
echo "$(grep -c '^same corpus' "$results" || true) of $(ls tests/trace/corpus | wc -l) corpus inputs the same"
same=$(grep -c '^same ' "$results" || true)
differ=$((total - same))
echo "trace-identity: $same passed, $differ failed"
((differ == 0))
