#!/usr/bin/env bash
# Checks a built .deb as a user would get it: its control fields and dependencies, exactly the
# files it should hold with Debian's owners and modes, and both programs run from a scratch root
# (dpkg -x), kelvara-trace giving the same output and exit status as the build's own.
#   usage: check_package.sh DEB BUILD_DIR
set -uo pipefail

deb="${1:?usage: check_package.sh DEB BUILD_DIR}"
build="${2:?usage: check_package.sh DEB BUILD_DIR}"
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"

passed=0
failed=0
ok() { echo "ok   - $1"; passed=$((passed + 1)); }
fail() { echo "FAIL - $1"; failed=$((failed + 1)); }
check() { # check DESCRIPTION COMMAND...: passes when the command succeeds
    local what="$1"
    shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}

field() { dpkg-deb -f "$deb" "$1"; }

# ---- control fields ---------------------------------------------------------------------------
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
check "package name kelvara-simulation" test "$(field Package)" = kelvara-simulation
check "version $version is the project's" test -n "$version" -a "$(field Version)" = "$version"
check "architecture is this machine's" test "$(field Architecture)" = "$(dpkg --print-architecture)"
check "section education" test "$(field Section)" = education
check "maintainer has a name and an address" grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)"
check "synopsis and a long description" test "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3

depends="$(field Depends)"
# Every package in Depends, one per line, without version or alternatives' bars.
dep_names=$(tr ',|' '\n' <<<"$depends" | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -v '^$')
has_dep() { grep -qx "$1" <<<"$dep_names"; }
check "fonts the layout is measured in are a dependency" has_dep fonts-liberation

mkdir -p "$root"
if ! dpkg -x "$deb" "$root"; then
    fail "dpkg -x unpacks the package"
    echo "package: $passed passed, $failed failed"
    exit 1
fi
ok "dpkg -x unpacks the package"

# Each library a program links directly must come from a package in Depends (what dpkg-shlibdeps
# is for); the libraries those pull in are their packages' business.
owner_of() { # the package that installed a library path, across the /usr merge
    local path="$1" p
    for p in "$path" "$(readlink -f "$path")" "/usr$path" "${path#/usr}"; do
        dpkg -S "$p" 2>/dev/null | head -n 1 | sed 's/[:,].*//' && return 0
    done
    return 1
}
for prog in kelvara-simulation kelvara-trace; do
    bin="$root/usr/bin/$prog"
    [[ -x "$bin" ]] || continue
    missing=()
    resolved=$(ldd "$bin" | awk '$2 == "=>" { print $1, $3 }')
    while read -r soname; do
        path=$(awk -v s="$soname" '$1 == s { print $2 }' <<<"$resolved")
        pkg=""
        [[ "$path" == /* ]] && pkg=$(owner_of "$path")
        if [[ -z "$pkg" ]] || ! has_dep "$pkg"; then missing+=("$soname (${pkg:-no package})"); fi
    done < <(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
    check "$prog: every linked library's package is in Depends${missing:+ (missing: ${missing[*]})}" \
        test ${#missing[@]} -eq 0
done

# ---- contents, owners and modes ---------------------------------------------------------------
expected_files="usr/bin/kelvara-simulation
usr/bin/kelvara-trace
usr/share/applications/io.github.kelvara.simulation.desktop
usr/share/doc/kelvara-simulation/changelog.gz
usr/share/doc/kelvara-simulation/copyright
usr/share/icons/hicolor/48x48/apps/kelvara-simulation.png
usr/share/icons/hicolor/scalable/apps/kelvara-simulation.svg
usr/share/kelvara-simulation/lessons/cut-off-panel.txt
usr/share/kelvara-simulation/lessons/exercise-cut-off.txt
usr/share/kelvara-simulation/lessons/exercise-fire-round-the-ring.txt
usr/share/kelvara-simulation/lessons/exercise-reflection.txt
usr/share/kelvara-simulation/lessons/fire-round-the-ring.txt
usr/share/kelvara-simulation/lessons/pings.txt
usr/share/kelvara-simulation/lessons/priorities.txt
usr/share/kelvara-simulation/lessons/reflection-at-a-break.txt
usr/share/man/man1/kelvara-simulation.1.gz
usr/share/man/man1/kelvara-trace.1.gz
usr/share/metainfo/io.github.kelvara.simulation.metainfo.xml"
listing=$(dpkg-deb -c "$deb")
actual_files=$(awk '$1 ~ /^-/ { sub(/^\.\//, "", $6); print $6 }' <<<"$listing" | sort)
if [[ "$actual_files" == "$expected_files" ]]; then
    ok "exactly the expected $(wc -l <<<"$expected_files") files"
else
    fail "the package's files differ from the expected list:"
    diff <(echo "$expected_files") <(echo "$actual_files") | sed 's/^/       /'
fi
bad_modes=$(awk '!($2 == "root/root" && (($1 == "drwxr-xr-x") || ($1 == "-rw-r--r--" && $6 !~ /^\.\/usr\/bin\//) ||
                  ($1 == "-rwxr-xr-x" && $6 ~ /^\.\/usr\/bin\//)))' <<<"$listing")
check "root/root, directories 755, programs 755, other files 644${bad_modes:+: $bad_modes}" test -z "$bad_modes"

for f in io.github.kelvara.simulation.desktop io.github.kelvara.simulation.metainfo.xml \
    icons/hicolor/48x48/apps/kelvara-simulation.png icons/hicolor/scalable/apps/kelvara-simulation.svg; do
    case "$f" in
        *.desktop) installed="$root/usr/share/applications/$f" ;;
        *.xml) installed="$root/usr/share/metainfo/$f" ;;
        *) installed="$root/usr/share/$f" ;;
    esac
    check "$(basename "$f") is the one in data/" cmp -s "$src/data/$f" "$installed"
done
# A file manager's "Open With" hands the program the lesson file it was opened on.
check "the desktop entry passes the file it opens (%f) and offers itself for text files" \
    grep -qx 'Exec=kelvara-simulation %f' "$src/data/io.github.kelvara.simulation.desktop"
check "the desktop entry names text/plain" \
    grep -qx 'MimeType=text/plain;' "$src/data/io.github.kelvara.simulation.desktop"
for lesson in "$src"/lessons/*.txt; do
    installed="$root/usr/share/kelvara-simulation/lessons/$(basename "$lesson")"
    check "lesson $(basename "$lesson") is the one in lessons/" cmp -s "$lesson" "$installed"
    check "lesson $(basename "$lesson") runs to its end in the packaged trace tool" \
        "$root/usr/bin/kelvara-trace" "$installed" >/dev/null
done
for prog in kelvara-simulation kelvara-trace; do
    info=$(file -b "$root/usr/bin/$prog" 2>&1)
    check "$prog is a stripped ELF executable" grep -q 'ELF.*, stripped' <<<"$info"
    check "$prog has a manual page" grep -q "^$prog \\\\- " <(zcat "$root/usr/share/man/man1/$prog.1.gz")
done
changelog=$(zcat "$root/usr/share/doc/kelvara-simulation/changelog.gz")
check "the changelog's newest entry is version $version" \
    grep -q "^kelvara-simulation ($version) " <<<"$(head -n 1 <<<"$changelog")"
check "the metainfo's newest release is version $version" \
    grep -q "<release version=\"$version\"" <<<"$(grep -m 1 '<release ' "$root/usr/share/metainfo/io.github.kelvara.simulation.metainfo.xml")"

# ---- the programs, run from the scratch root --------------------------------------------------
packaged="$root/usr/bin/kelvara-trace"
built="$build/src/trace/kelvara-trace"
printf 'at 0 fire 1\nrun until quiet limit 20s\n' >"$work/stdin.txt"
printf 'at 0 fire 1\nrun until quiet limit 1s\n' >"$work/limit.txt"
printf 'at 0 fire 1\nat 1s explode 7\n' >"$work/bad.txt"
# Each case: the exit status both must give, then the arguments (@OUT@ is a chart file to write;
# standard input is always a small scenario, read by the case whose SCENARIO is -).
cases=(
    "0|$src/scenarios/fire-broken-link.txt"
    "0|--json $src/scenarios/demonstration.txt"
    "0|--svg @OUT@ $src/scenarios/fire-round-ring.txt"
    "0|-"
    "2|$work/bad.txt"
    "3|$work/limit.txt"
    "0|--help"
)
run_trace() { # run_trace BIN TAG ARGS...: stdout, stderr and status into $work/TAG.*
    local bin="$1" tag="$2" arg
    shift 2
    local args=()
    for arg in "$@"; do args+=("${arg//@OUT@/$work/$tag.svg}"); done
    "$bin" "${args[@]}" <"$work/stdin.txt" >"$work/$tag.out" 2>"$work/$tag.err"
    echo $? >"$work/$tag.rc"
}
for c in "${cases[@]}"; do
    want="${c%%|*}"
    read -r -a args <<<"${c#*|}"
    run_trace "$packaged" packaged "${args[@]}"
    run_trace "$built" built "${args[@]}"
    what="kelvara-trace ${c#*|}"
    what="${what//$src\//}"
    what="${what//$work\//}"
    what="${what//@OUT@/FILE}"
    got=$(cat "$work/packaged.rc")
    if [[ "$got" != "$want" ]]; then
        fail "$what: exit $got, expected $want ($(head -c 300 "$work/packaged.err"))"
    elif ! cmp -s "$work/packaged.out" "$work/built.out" || ! cmp -s "$work/packaged.err" "$work/built.err" ||
        [[ "$(cat "$work/built.rc")" != "$want" ]]; then
        fail "$what: the packaged tool's output differs from the build's"
    elif [[ ! -s "$work/packaged.out" && ! -s "$work/packaged.err" ]]; then
        fail "$what: printed nothing"
    elif [[ "$c" == *@OUT@* ]] && { [[ ! -s "$work/packaged.svg" ]] || ! cmp -s "$work/packaged.svg" "$work/built.svg"; }; then
        fail "$what: the packaged tool's chart is missing or differs from the build's"
    else
        ok "$what: exit $want, same output as the build's"
    fi
    rm -f "$work"/packaged.* "$work"/built.*
done

# The window program cannot be driven from here (the smoke test does that with the build's); this
# shows the packaged, stripped one loads its libraries and keeps running until it is stopped.
QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/kelvara-simulation" >"$work/window.log" 2>&1
rc=$?
check "kelvara-simulation starts and runs until stopped (exit $rc; 124 is stopped by timeout)$(
    ((rc == 124)) || printf ': %s' "$(head -c 300 "$work/window.log")")" test $rc -eq 124

echo "package: $passed passed, $failed failed"
((failed == 0))
