#!/usr/bin/env bash
# Set-up, build, run and test of toupie on Debian.
#   ./dev.sh run     install what is missing, build, start the viewer in models/
#   ./dev.sh test    install what is missing, build, run every test (debug, release, sanitizer builds)
#   ./dev.sh build   install what is missing, build the two programs into build/run (preset run)
#   ./dev.sh bench   build and run the benchmarks
#   ./dev.sh install [PREFIX]  build, then install under PREFIX (/usr/local; DESTDIR is honoured)
#   ./dev.sh deb     build the Debian package into build/
#   ./dev.sh web [ADDRESS:]PORT  install what is missing, build the page into build/web,
#                    serve it on http://127.0.0.1:8000/ (this machine only) or where told
#   ./dev.sh build-web  the same without serving: any static web server can host build/web
#   ./dev.sh images  remake the pictures of the README and docs/ (tools/images.sh)
set -euo pipefail
appel=$PWD # where a relative install prefix is taken from
cd "$(dirname "$0")"

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev libxcb1-dev libx11-dev libpng-dev libgif-dev libncurses-dev zlib1g-dev)
# Unversioned names: the same lists on Debian 12 and 13.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev libvterm-dev clang clang-tidy clang-format ffmpeg
               libclang-rt-dev xvfb xauth xfonts-base
               desktop-file-utils man-db dpkg-dev file lintian appstream
               libsixel-dev xterm kitty konsole tmux screen x11-apps x11-utils xdotool
               dbus-daemon # real terminals; the VTE ones on a session bus of their own
               ncurses-term # the terminfo entries of the terminals that say 24-bit there (xterm-direct)
               weston) # a Wayland compositor, shown in Xvfb
# Installed where the release has them (Debian 13 has no mlterm; the others are checked
# on Debian 12 only); their tests are skipped elsewhere. foot runs in weston.
TEST_OPTIONAL=(mlterm gnome-terminal xfce4-terminal tilix lxterminal rxvt-unicode zutty stterm alacritty
               foot)
DEB_PACKAGES=(dpkg-dev file) # cpack's DEB generator works out the dependencies with dpkg-shlibdeps
# The page: Debian's emscripten, node for its optimiser and for npm, chromium for the test,
# python3 for the server of ./dev.sh web.
WEB_PACKAGES=(emscripten nodejs chromium python3)
# The screenshots of tools/images.sh: xwd's files made PNG.
IMAGE_PACKAGES=(netpbm)

say() { printf 'dev.sh: %s\n' "$*" >&2; }

installe() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# apt's lists have a version of it (a name only referred to has none).
disponible() { apt-cache show --no-all-versions "$1" 2>/dev/null | grep -q '^Package:'; }

# The packages to ask apt for, of those given: the optional ones that this
# release's archive lacks left out, and npm added for the page when the node to
# be had does not bring its own (some builds of nodejs do, and then conflict
# with Debian's npm package).
a_demander() { # web(0|1) packages...
    local web=$1 p
    shift
    for p in "$@"; do
        if [[ " ${TEST_OPTIONAL[*]} " == *" $p "* ]] && ! disponible "$p"; then
            say "$p is not in this release's archive: its tests will be skipped"
            continue
        fi
        printf '%s\n' "$p"
    done
    if [ "$web" -eq 1 ] && ! command -v npm >/dev/null 2>&1 && ! installe npm &&
        ! apt-cache show --no-all-versions nodejs 2>/dev/null | grep -Eq '^Provides:.*\bnpm\b'; then
        printf '%s\n' npm
    fi
}

# Installs the Debian packages that are not there yet, in one apt-get call for
# every stage of the command, so that apt resolves them together; recommended
# packages are left out (one of xterm's breaks Debian 12's chromium). The word
# `web` stands for the page's packages, `optional` for TEST_OPTIONAL.
need() {
    local web=0 optionnel=0 missing=() p
    for p in "$@"; do
        case "$p" in
            web) web=1 ;;
            optional) optionnel=1 ;;
            *) installe "$p" || missing+=("$p") ;;
        esac
    done
    if [ "$web" -eq 1 ]; then
        for p in "${WEB_PACKAGES[@]}"; do installe "$p" || missing+=("$p"); done
    fi
    # An optional package that this release lacks is not asked for every time:
    # only with others, or when apt's lists have it.
    if [ "$optionnel" -eq 1 ]; then
        for p in "${TEST_OPTIONAL[@]}"; do
            if ! installe "$p" && { [ ${#missing[@]} -gt 0 ] || disponible "$p"; }; then
                missing+=("$p")
            fi
        done
    fi
    if [ ${#missing[@]} -eq 0 ] && { [ "$web" -eq 0 ] || command -v npm >/dev/null 2>&1; }; then
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo=(sudo -n)
        else
            mapfile -t missing < <(a_demander "$web" "${missing[@]}")
            [ ${#missing[@]} -eq 0 ] && return 0
            say "missing packages; install them as root (su, or sudo), then run this again:"
            printf 'apt-get update && apt-get install -y --no-install-recommends %s\n' \
                "${missing[*]}" >&2
            exit 1
        fi
    fi
    local journal=build/apt.log # apt's own messages, kept for whoever looks
    mkdir -p build
    say "updating apt's lists"
    if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >"$journal" 2>&1; then
        cat "$journal" >&2
        say "apt-get update failed (its messages above)"
        exit 1
    fi
    mapfile -t missing < <(a_demander "$web" "${missing[@]}")
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    say "installing ${missing[*]} and what they need (this may take minutes)"
    if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
        --no-install-recommends "${missing[@]}" >"$journal" 2>&1; then
        tail -n 60 "$journal" >&2
        say "apt-get install failed (its messages above, all of them in $journal)"
        exit 1
    fi
}

# The page's npm packages, exactly as the committed lock file has them, in build/npm.
npm_paquets() {
    mkdir -p build/npm
    if ! cmp -s page/package-lock.json build/npm/package-lock.json || [ ! -d build/npm/node_modules ]; then
        cp page/package.json page/package-lock.json build/npm/
        (cd build/npm && npm ci --no-audit --no-fund --loglevel=error)
    fi
}

# Emscripten 3.1.6's JavaScript optimiser finds Debian's acorn only there; its
# prebuilt libraries are in its own frozen cache (readable by anyone), so no
# EM_CACHE is set.
page_web() {
    npm_paquets
    export NODE_PATH=/usr/share/nodejs
    cmake --preset web >/dev/null
    cmake --build --preset web
}

# The page driven by chromium, its frames compared with toupie-snap's.
test_web() { # toupie-snap
    TOUPIE_SNAP_BIN=$1 TOUPIE_WEB_DIR=build/web NODE_PATH=build/npm/node_modules \
        node --test tests/page/page_test.cjs
}

# The static server of ./dev.sh web: a port that cannot be had said in one
# line, Ctrl-C an ordinary end.

cmd=${1:-}
case "$cmd" in
    run)
        need "${BUILD_PACKAGES[@]}"
        cmake --workflow --preset run # build/run: the two programs, no tests
        cd models
        exec ../build/run/toupie
        ;;
    build)
        need "${BUILD_PACKAGES[@]}"
        cmake --workflow --preset run
        echo "dev.sh: built build/run/toupie and build/run/toupie-snap" >&2
        ;;
    install)
        need "${BUILD_PACKAGES[@]}"
        cmake --workflow --preset run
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
        say "installed into $cible; start it in any folder with: $prefixe/bin/toupie"
        ;;
    deb)
        need "${BUILD_PACKAGES[@]}" "${DEB_PACKAGES[@]}"
        cmake --workflow --preset run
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
        need "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" optional web
        cmake --workflow --preset debug
        cmake --workflow --preset release # optimised code warns and computes differently
        cmake --workflow --preset asan
        if [ -x tools/checks.sh ]; then tools/checks.sh; fi
        page_web
        test_web build/release/toupie-snap
        ;;
    bench)
        need "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" web
        cmake --preset release >/dev/null
        cmake --build --preset release
        for b in build/release/bench/bench_*; do [ -x "$b" ] && "$b"; done
        if [ -x bench/boucle.sh ]; then bench/boucle.sh; fi
        page_web
        NODE_PATH=build/npm/node_modules node bench/page.cjs build/web
        ;;
    images)
        need "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${IMAGE_PACKAGES[@]}" web
        cmake --workflow --preset run
        page_web
        tools/images.sh "${@:2}"
        ;;
    build-web)
        need "${BUILD_PACKAGES[@]}" web
        page_web
        echo "dev.sh: built the page into build/web (any static web server can host it)" >&2
        ;;
    web)
        adresse=127.0.0.1 port=8000 # this machine only, unless told otherwise
        case "${2:-}" in
            '') ;;
            *:*) adresse=${2%:*} port=${2##*:} ;;
            *) port=$2 ;;
        esac
        adresse=${adresse#[} adresse=${adresse%]} # [::1]:8000
        if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ] || [ -z "$adresse" ]; then
            say "not an address and port: ${2:-} (e.g. ./dev.sh web 8001, or ./dev.sh web 0.0.0.0:8000)"
            exit 2
        fi
        need "${BUILD_PACKAGES[@]}" web
        page_web
        exec python3 tools/sert-page.py "$adresse" "$port" build/web
        ;;
    *)
        echo "usage: ./dev.sh run | test | build | bench | install [PREFIX] | deb | web [[ADDRESS:]PORT] | build-web | images" >&2
        exit 2
        ;;
esac
