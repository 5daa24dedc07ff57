#!/usr/bin/env bash
# ./dev.sh web's server as a user meets it: the page's files served, the
# program's .wasm with its type; a second copy on the same port says so in one
# line and ends with status 1, no traceback; Ctrl-C ends the first quietly.
#   serveur_test.sh SOURCE_TREE
set -uo pipefail
source=$1
travail=$(mktemp -d)
premier=
trap '[ -n "$premier" ] && kill "$premier" 2>/dev/null; rm -rf "$travail"' EXIT
echec() { echo "serveur_test: $*" >&2; exit 1; }

mkdir "$travail/page"
printf '<!doctype html>toupie\n' >"$travail/page/index.html"
printf '\0asm\1\0\0\0' >"$travail/page/toupie.wasm"

python3 "$source/tools/sert-page.py" 127.0.0.1 0 "$travail/page" 2>"$travail/premier.err" &
premier=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's#^dev.sh: toupie on http://127.0.0.1:\([0-9]*\)/ (Ctrl-C stops the server)$#\1#p' "$travail/premier.err")
    [ -n "$port" ] && break
    sleep 0.05
done
[ -n "$port" ] || echec "no address said: $(cat "$travail/premier.err")"

python3 - "$port" <<'PY' || echec "the files are not served as they should be"
import sys, urllib.request
base = f"http://127.0.0.1:{sys.argv[1]}/"
with urllib.request.urlopen(base) as r:
    assert r.read() == b"<!doctype html>toupie\n", "index.html"
with urllib.request.urlopen(base + "toupie.wasm") as r:
    assert r.headers["Content-Type"] == "application/wasm", r.headers["Content-Type"]
PY

python3 "$source/tools/sert-page.py" 127.0.0.1 "$port" "$travail/page" 2>"$travail/second.err"
statut=$?
[ "$statut" -eq 1 ] || echec "a taken port: status $statut"
[ "$(cat "$travail/second.err")" = "dev.sh: cannot serve on 127.0.0.1:$port: Address already in use" ] ||
    echec "a taken port: $(cat "$travail/second.err")"

kill -INT "$premier"
wait "$premier"
statut=$?
premier=
[ "$statut" -eq 0 ] || echec "Ctrl-C: status $statut"
! grep -q Traceback "$travail/premier.err" || echec "Ctrl-C: $(cat "$travail/premier.err")"
echo "serveur_test: passed"
