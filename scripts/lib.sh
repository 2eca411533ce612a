# Shared by the scripts: where the repository is and how build/, build-run/ and build-web/ are configured,
# so every script uses one build directory per kind without flipping its options back and forth.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc)"

# configure DIR [cmake options...]: Ninja for a new build directory when it is installed; an existing
# directory keeps the generator it was made with (CMake refuses to switch).
configure() {
    configure_with cmake "$@"
}

# configure_with FRONT DIR [cmake options...]: the same through another front to cmake ("emcmake cmake").
configure_with() {
    local front dir="$2"
    read -r -a front <<<"$1"
    shift 2
    local gen=()
    if [[ ! -f "$dir/CMakeCache.txt" ]] && command -v ninja >/dev/null; then
        gen=(-G Ninja)
    fi
    "${front[@]}" -S "$ROOT" -B "$dir" "${gen[@]}" "$@"
}

# build_programs DIR [cmake options...]: configures DIR (quietly; its errors still show) and builds
# the window program and kelvara-trace in it.
build_programs() {
    local dir="$1"
    shift
    configure "$dir" "$@" >/dev/null
    cmake --build "$dir" --target kelvara-simulation kelvara-trace -j "$JOBS"
}

# The options of build/: everything on, and the fuzzer whenever clang is there to build it.
main_build_options() {
    local opts=(-DCMAKE_BUILD_TYPE=Release -DKELVARA_UI=ON -DKELVARA_TESTS=ON -DKELVARA_BENCH=ON)
    if command -v clang++-14 >/dev/null || command -v clang++ >/dev/null; then
        opts+=(-DKELVARA_FUZZ=ON)
    else
        opts+=(-DKELVARA_FUZZ=OFF)
    fi
    echo "${opts[@]}"
}

# The options of build-run/ (scripts/run): the two programs only.
run_build_options() {
    echo -DCMAKE_BUILD_TYPE=Release -DKELVARA_UI=ON -DKELVARA_TESTS=OFF -DKELVARA_BENCH=OFF -DKELVARA_FUZZ=OFF
}

# The browser edition's build directory, build-web/: emscripten's toolchain, only the Qt-free
# core, the trace tool and the WebAssembly modules. emcc runs its JavaScript tools on node and
# needs Debian's acorn, which lies outside node's default module path.
web_toolchain() {
    command -v emcmake >/dev/null && command -v emcc >/dev/null
}
build_web() {
    export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
    configure_with "emcmake cmake" "$ROOT/build-web" -DCMAKE_BUILD_TYPE=Release \
        -DKELVARA_UI=OFF -DKELVARA_TESTS=OFF -DKELVARA_BENCH=OFF -DKELVARA_WEB=ON
    cmake --build "$ROOT/build-web" -j "$JOBS"
}

# use_programs: prog and trace, the window program and kelvara-trace a script drives: $PROGRAM and
# $KELVARA_TRACE when set, else build/'s own, brought up to date first.
use_programs() {
    prog=${PROGRAM:-}
    trace=${KELVARA_TRACE:-}
    if [[ -z $prog || -z $trace ]]; then
        # shellcheck disable=SC2046
        build_programs "$ROOT/build" $(main_build_options) >/dev/null
    fi
    prog=${prog:-$ROOT/build/src/app/kelvara-simulation}
    trace=${trace:-$ROOT/build/src/trace/kelvara-trace}
}
