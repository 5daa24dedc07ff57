#!/usr/bin/env bash
# Set-up, build, run and test of toupie on Debian.
#   ./dev.sh run     install what is missing, build, start the viewer in models/
#   ./dev.sh test    install what is missing, build, run every test (debug, release, sanitizer builds)
#   ./dev.sh build   install what is missing, build the two programs into build/run
#   ./dev.sh bench   build and run the benchmarks
#   ./dev.sh install [PREFIX]  build, then install under PREFIX (/usr/local; DESTDIR is honoured)
#   ./dev.sh deb     build the Debian package into build/
set -euo pipefail
appel=$PWD # where a relative install prefix is taken from
cd "$(dirname "$0")"

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev libxcb1-dev libx11-dev libpng-dev libgif-dev libncurses-dev zlib1g-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev clang clang-tidy
               libclang-rt-14-dev xvfb xauth python3
               desktop-file-utils man-db dpkg-dev file
               libsixel-dev xterm kitty x11-apps xdotool) # the terminal picture's tests
DEB_PACKAGES=(dpkg-dev file) # cpack's DEB generator works out the dependencies with dpkg-shlibdeps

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
    install)
        need "${BUILD_PACKAGES[@]}"
        programmes
        prefixe=$(cd "$appel" && realpath -m "${2:-/usr/local}")
        cible=${DESTDIR:-}$prefixe
        # The nearest folder that exists says whether we may write there.
        parent=$cible
        while [ ! -d "$parent" ]; do parent=$(dirname "$parent"); done
        sudo=()
        if [ ! -w "$parent" ] || { [ -d "$cible" ] && [ ! -w "$cible" ]; }; then
            if ! command -v sudo >/dev/null 2>&1; then
                say "cannot write into $cible: run this as root, or give a prefix of yours"
                exit 1
            fi
            sudo=(sudo env "DESTDIR=${DESTDIR:-}")
        fi
        say "installing into $cible"
        "${sudo[@]}" cmake --install build/run --prefix "$prefixe"
        say "installed into $cible; start it with: cd $prefixe/share/toupie/models && toupie"
        ;;
    deb)
        need "${BUILD_PACKAGES[@]}" "${DEB_PACKAGES[@]}"
        programmes
        rm -rf build/run/paquet
        if ! cpack -G DEB --config build/run/CPackConfig.cmake -B build/run/paquet \
            >build/run/cpack.log 2>&1; then
            cat build/run/cpack.log >&2
            exit 1
        fi
        deb=$(cd build/run/paquet && ls toupie_*.deb)
        mv "build/run/paquet/$deb" "build/$deb"
        say "built build/$deb (sudo apt install ./build/$deb installs it)"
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
        echo "usage: ./dev.sh run | test | build | bench | install [PREFIX] | deb" >&2
        exit 2
        ;;
esac
