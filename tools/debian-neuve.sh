#!/usr/bin/env bash
# The README's two commands on a new user's Debian: a bare system of the given
# release (debootstrap's minbase, with only git and ca-certificates, what a user
# has before cloning) in a temporary folder, the project cloned into it, then
#   1. ./dev.sh test as root, with no TERM, no display and no standard input;
#   2. ./dev.sh run in a pseudo-terminal, up to the menu, ended with Ctrl-C.
# Every mount and file is removed at the end, however it ends. For those who
# change the dependencies: it downloads and installs about a thousand packages.
#
#   tools/debian-neuve.sh RELEASE [REPOSITORY [REF]]
#     RELEASE     bookworm, trixie, ... (a suite of the mirror)
#     REPOSITORY  the repository cloned (default: the one this script is in)
#     REF         what is checked out (default: that repository's HEAD)
#   MIRROR        Debian mirror (default http://deb.debian.org/debian)
#   KEEP=1        leaves the system in place (its mounts removed) to look into
#   JOURNAL=FILE  keeps the whole output of ./dev.sh test there
# Needs root and debootstrap. Status 0 when both commands did what they should.
set -euo pipefail

usage() { echo "usage: tools/debian-neuve.sh RELEASE [REPOSITORY [REF]]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 3 ] || usage
release=$1
depot=${2:-$(cd "$(dirname "$0")/.." && pwd)}
ref=${3:-HEAD}
miroir=${MIRROR:-http://deb.debian.org/debian}
miroir_secu=${miroir%/debian}/debian-security

say() { printf 'debian-neuve[%s]: %s\n' "$release" "$*" >&2; }
[ "$(id -u)" -eq 0 ] || { say "needs root (debootstrap, chroot, mounts)"; exit 1; }
command -v debootstrap >/dev/null 2>&1 || { say "needs debootstrap (apt-get install debootstrap)"; exit 1; }
commit=$(git -C "$depot" rev-parse --verify "$ref^{commit}") || { say "no commit $ref in $depot"; exit 1; }

# Its real path: the processes left inside are found by their root, which the kernel gives so.
racine=$(realpath "$(mktemp -d "${TMPDIR:-/var/tmp}/debian-neuve-$release.XXXXXX")")
chmod 755 "$racine" # the system's root: its other users (the tests' second user) must reach /usr
montes=() # in the order mounted
enfant=   # the long step under way, run aside so that a signal is seen at once

# Whatever happens: the processes left inside ended, the mounts removed
# (innermost first), and the folder deleted only once nothing is mounted there.
nettoie() {
    local statut=$? p i
    trap - EXIT INT TERM HUP
    set +e # every step of the cleaning is tried
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$racine" ] && kill -KILL "${p#/proc/}" 2>/dev/null
    done
    if [ -n "$enfant" ]; then
        kill -TERM "$enfant" 2>/dev/null
        wait "$enfant" 2>/dev/null
    fi
    for ((i = ${#montes[@]} - 1; i >= 0; i--)); do
        umount "${montes[i]}" 2>/dev/null || umount -l "${montes[i]}" 2>/dev/null ||
            say "could not unmount ${montes[i]}"
    done
    rm -f "$racine.debootstrap.log"
    if grep -q " $racine/" /proc/mounts; then
        say "still mounted under $racine, left in place:"
        grep " $racine/" /proc/mounts >&2
    elif [ "${KEEP:-0}" = 1 ]; then
        say "kept in $racine"
    else
        rm -rf --one-file-system "$racine"
    fi
    exit "$statut"
}
trap nettoie EXIT
trap 'say interrupted; exit 130' INT TERM HUP

# A long step, in the background: the shell waits for it, and a signal ends the wait.
etape() {
    "$@" &
    enfant=$!
    local statut=0
    wait "$enfant" || statut=$?
    enfant=
    return "$statut"
}

monte() { # destination, then mount's arguments
    local cible=$racine/$1
    shift
    mkdir -p "$cible"
    mount "$@" "$cible"
    montes+=("$cible")
}

# Runs in the system, with a user's minimal environment and what is given.
dedans() { # VAR=value... -- command...
    local env=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root)
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    chroot "$racine" /usr/bin/env -i "${env[@]}" "$@"
}

paquets() { dedans -- dpkg-query -W -f='${db:Status-Status}\n' | grep -c '^installed$'; }

debut=$(date +%s)
say "debootstrap of $release (minbase, git, ca-certificates) into $racine"
if ! etape debootstrap --variant=minbase --include=git,ca-certificates "$release" "$racine" "$miroir" \
    >"$racine.debootstrap.log" 2>&1; then
    tail -n 30 "$racine.debootstrap.log" >&2
    say "debootstrap failed"
    exit 1
fi

# The sources a Debian installer writes: the release, its updates, its security fixes.
cat >"$racine/etc/apt/sources.list" <<EOF
deb $miroir $release main
deb $miroir $release-updates main
deb $miroir_secu $release-security main
EOF
cp /etc/resolv.conf "$racine/etc/resolv.conf"
# How this machine reaches the mirrors and registries: its apt proxy settings, if
# any, and its own certificate authorities (a proxy that looks into TLS).
for f in /etc/apt/apt.conf.d/*; do
    [ -f "$f" ] && grep -qi 'proxy' "$f" && cp "$f" "$racine/etc/apt/apt.conf.d/"
done
if compgen -G '/usr/local/share/ca-certificates/*' >/dev/null; then
    cp -r /usr/local/share/ca-certificates/. "$racine/usr/local/share/ca-certificates/"
    dedans -- update-ca-certificates >/dev/null
fi

monte proc -t proc proc
monte sys -t sysfs sys
monte dev --bind /dev
monte dev/pts --bind /dev/pts
monte dev/shm -t tmpfs -o mode=1777,size=1g shm # chromium's shared memory

git clone -q --no-hardlinks "$depot" "$racine/root/toupie"
git -C "$racine/root/toupie" checkout -q --detach "$commit"
avant=$(paquets)
say "bare system ready: $avant packages; $(git -C "$depot" log -1 --format='%h %s' "$commit")"

# 1. The test command, as CI runs it.
say "./dev.sh test (log: build/dev-test.log inside, its end below on a failure)"
t0=$(date +%s)
test_ok=1
etape dedans NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt -- \
    /bin/sh -c 'cd /root/toupie && mkdir -p build && ./dev.sh test >build/dev-test.log 2>&1' \
    </dev/null || test_ok=0
t1=$(date +%s)
apres=$(paquets)
journal=$racine/root/toupie/build/dev-test.log
[ -z "${JOURNAL:-}" ] || cp "$journal" "$JOURNAL"
if [ "$test_ok" -eq 1 ]; then
    grep -E 'tests passed|\(Skipped\)|checks: [a-z -]+:|checks: all|^(# |ℹ )(pass|fail|skipped) ' \
        "$journal" >&2 || true
else
    tail -n 80 "$journal" >&2
fi

# 2. The viewer in a pseudo-terminal, as a user in a terminal starts it.
say "./dev.sh run in a pseudo-terminal, up to the menu"
menu=$racine/root/menu.log
entree=$racine/root/menu.entree
rm -f "$menu" "$entree"
mkfifo "$entree"
dedans TERM=xterm-256color -- \
    script -qfec 'cd /root/toupie && exec ./dev.sh run' /root/menu.log <"$entree" >/dev/null 2>&1 &
script_pid=$!
exec 3>"$entree" # the keyboard, held open until the end
run_ok=0
for _ in $(seq 900); do # the programs are built first
    if grep -q 'Veuillez choisir un objet' "$menu" 2>/dev/null; then
        run_ok=1
        break
    fi
    kill -0 "$script_pid" 2>/dev/null || break
    sleep 1
done
sleep 1
printf '\003' >&3 # Ctrl-C at the menu
for _ in $(seq 20); do
    kill -0 "$script_pid" 2>/dev/null || break
    sleep 0.5
done
exec 3>&-
kill "$script_pid" 2>/dev/null || true
wait "$script_pid" 2>/dev/null || true
[ "$run_ok" -eq 1 ] || { say "no menu; the pseudo-terminal showed:"; tail -c 3000 "$menu" >&2 || true; }
t2=$(date +%s)

espace=$(du -sxm "$racine" | cut -f1)
say "dev.sh test: $( [ "$test_ok" -eq 1 ] && echo passed || echo FAILED) in $(((t1 - t0) / 60)) min $(((t1 - t0) % 60)) s," \
    "$((apres - avant)) packages installed ($avant before, $apres after), ${espace} MiB in all"
say "dev.sh run: $( [ "$run_ok" -eq 1 ] && echo 'the menu shown' || echo FAILED) in $((t2 - t1)) s;" \
    "$(((t2 - debut) / 60)) min in all"
[ "$test_ok" -eq 1 ] && [ "$run_ok" -eq 1 ]
