#!/usr/bin/env bash
# Set-up, build, run and test of toupie on Debian.
#   ./dev.sh run     install what is missing, build, start the viewer in models/
#   ./dev.sh test    install what is missing, build, run every test (debug, release, sanitizer builds)
#   ./dev.sh build   install what is missing, build the two programs into build/run
#   ./dev.sh bench   build and run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev libxcb1-dev libx11-dev libpng-dev libgif-dev libncurses-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev clang clang-tidy
               libclang-rt-14-dev xvfb xauth python3)

say() { printf 'dev.sh: %s\n' "$*" >&2; }

# Installs the Debian packages that are not there yet.
need() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo=(sudo)
        elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
            sudo=(sudo)
        else
            say "missing packages: ${missing[*]}"
            say "install them as root, then run this again:"
            say "  apt-get install -y ${missing[*]}"
            exit 1
        fi
    fi
    say "installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

build() { # preset [targets...]
    local preset=$1; shift
    cmake --preset "$preset" >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build --preset "$preset" --target "$@"
    else
        cmake --build --preset "$preset"
    fi
}

# The two programs alone, optimised, without the test libraries.
programmes() {
    cmake --preset release -B build/run -DTOUPIE_TESTS=OFF -DTOUPIE_BENCH=OFF >/dev/null
    cmake --build build/run --target toupie toupie-snap
}

cmd=${1:-}
case "$cmd" in
    run)
        need "${BUILD_PACKAGES[@]}"
        programmes
        cd models
        exec ../build/run/toupie
        ;;
    build)
        need "${BUILD_PACKAGES[@]}"
        programmes
        echo "dev.sh: built build/run/toupie and build/run/toupie-snap" >&2
        ;;
    test)
        need "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
        build debug
        ctest --preset debug
        build release # optimised code warns and computes differently: built and run too
        ctest --preset release
        build asan
        ctest --preset asan
        if [ -x tools/checks.sh ]; then tools/checks.sh; fi
        ;;
    bench)
        need "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
        build release
        for b in build/release/bench/bench_*; do [ -x "$b" ] && "$b"; done
        if [ -x bench/boucle.sh ]; then bench/boucle.sh; fi
        ;;
    *)
        echo "usage: ./dev.sh run | test | build | bench" >&2
        exit 2
        ;;
esac
