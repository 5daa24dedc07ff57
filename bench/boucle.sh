#!/usr/bin/env bash
# The animation loop with each display this machine allows (see bench/boucle.cpp).
#   bench/boucle.sh [build folder] [word...]    default: build/release, as ./dev.sh bench leaves it;
#   with words, only the runs whose name holds one of them (kitty, sixel, 1920x1080...)
set -euo pipefail
cd "$(dirname "$0")/.."
programme="${1:-build/release}/bench/boucle"
if [ ! -x "$programme" ]; then
    echo "boucle.sh: $programme is not built (cmake --preset release && cmake --build --preset release)" >&2
    exit 1
fi
exec "$programme" "${@:2}"
