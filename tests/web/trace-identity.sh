#!/usr/bin/env bash
# The trace tool compiled to WebAssembly and run by node prints byte for byte what the native one
# prints, on standard output and on standard error, and ends with the same exit status: for every
# scenario in scenarios/ as text, as JSON and with its SVG chart, for one read from standard input,
# for the two failures (bad input, a limit reached) and for every input of the parser's fuzz corpus.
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
sort -s -t: -k1,1 "$results" | grep -v '^same corpus' || true
echo "$(grep -c '^same corpus' "$results" || true) of $(ls tests/trace/corpus | wc -l) corpus inputs the same"
same=$(grep -c '^same ' "$results" || true)
differ=$((total - same))
echo "trace-identity: $same passed, $differ failed"
((differ == 0))
