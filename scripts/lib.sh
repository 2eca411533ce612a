# Shared by the scripts: where the repository is and how build/, build-run/ and build-web/ are configured,
# so every script uses one build directory per kind without flipping its options back and forth.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc)"

# configure DIR [cmake options...]: Ninja for a new build directory when it is installed; an existing
# directory keeps the generator it was made with (CMake refuses to switch).
configure() {
    local dir="$1"
    shift
    local gen=()
    if [[ ! -f "$dir/CMakeCache.txt" ]] && command -v ninja >/dev/null; then
        gen=(-G Ninja)
    fi
    cmake -S "$ROOT" -B "$dir" "${gen[@]}" "$@"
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
    local gen=()
    if [[ ! -f "$ROOT/build-web/CMakeCache.txt" ]] && command -v ninja >/dev/null; then
        gen=(-G Ninja)
    fi
    emcmake cmake -S "$ROOT" -B "$ROOT/build-web" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DKELVARA_UI=OFF -DKELVARA_TESTS=OFF -DKELVARA_BENCH=OFF -DKELVARA_WEB=ON
    cmake --build "$ROOT/build-web" -j "$JOBS"
}
