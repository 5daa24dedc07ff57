#!/usr/bin/env bash
# Remakes the pictures of the README: docs/<model>.gif, one whole turn of each
# of the six models, written by toupie-snap.
#   tools/images.sh                    builds toupie-snap (into build/run) first
#   tools/images.sh path/to/toupie-snap  uses that one
set -euo pipefail
cd "$(dirname "$0")/.."

snap=${1:-}
if [ -z "$snap" ]; then
    cmake --workflow --preset run >/dev/null
    snap=build/run/toupie-snap
fi

mkdir -p docs
for modele in cube torus cylindre teapot sphere spindle; do
    "$snap" "models/$modele.asc" --gif "docs/$modele.gif"
    printf 'docs/%s.gif  %s octets\n' "$modele" "$(stat -c %s "docs/$modele.gif")"
done
