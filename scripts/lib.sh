# Shared by scripts/run and scripts/test: where the repository is and how build/ is configured,
# so both use one build directory without flipping its options back and forth.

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
