#!/usr/bin/env bash
# The shared libraries each program loads: those after --sans must not bring
# any library matching the pattern; the one after --avec must (so that a
# silent ldd cannot pass the check).
#   liens.sh PATTERN --avec PROGRAM --sans PROGRAM...
set -euo pipefail
motif=$1
[ "$2" = --avec ] || exit 2
if ! ldd "$3" | grep -E "$motif" >/dev/null; then
    echo "liens.sh: $3 does not load $motif: ldd tells nothing here" >&2
    exit 1
fi
shift 3
[ "$1" = --sans ] || exit 2
shift
status=0
for p in "$@"; do
    if ldd "$p" | grep -E "$motif" >&2; then
        echo "liens.sh: $(basename "$p") loads the above" >&2
        status=1
    fi
done
exit $status
