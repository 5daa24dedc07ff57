#!/usr/bin/env bash
# Remakes the pictures of the README and docs/ (./dev.sh images installs what
# this needs, builds the programs and the page, then calls it):
#   docs/<model>.gif  one whole turn of each of the six models, by toupie-snap;
#   docs/terminal.png the viewer in xterm (half blocks, 24-bit colour),
#   docs/fenetre.png  its window, both under Xvfb, taken with xwd;
#   docs/page.png     the page in headless chromium (playwright-core).
#   tools/images.sh [gifs|ecrans]   both (the default) or one kind
# It brings build/run (preset run) up to date, and uses build/web and build/npm as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
racine=$PWD
quoi=${1:-tout}

say() { printf 'images: %s\n' "$*" >&2; }

cmake --workflow --preset run >/dev/null # the programs as the sources are now
mkdir -p docs

gifs() {
    local modele
    for modele in cube torus cylindre teapot sphere spindle; do
        build/run/toupie-snap "models/$modele.asc" --gif "docs/$modele.gif"
        printf 'docs/%s.gif  %s octets\n' "$modele" "$(stat -c %s "docs/$modele.gif")"
    done
}

travail= xvfb= terminal=
fin() {
    [ -n "$terminal" ] && kill "$terminal" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -n "$travail" ] && rm -rf "$travail"
    return 0
}
trap fin EXIT

# The first window of class $1.
fenetre() { xdotool search --sync --onlyvisible --class "$1" | head -n 1; }

# The window of class $1 as a PNG in $2, cut from the whole screen (a window's
# own visual may store its pixels otherwise).
photo() { # classe fichier
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$(fenetre "$1")" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$')"
    xwd -silent -root | xwdtopnm 2>/dev/null | pamcut -left "$X" -top "$Y" -width "$WIDTH" -height "$HEIGHT" |
        pnmtopng -compression 9 >"$2"
    printf '%s  %s octets\n' "$2" "$(stat -c %s "$2")"
}

# Keys typed into the window of class $1, given the focus (keys sent to a
# window alone, xterm ignores).
tape() { # classe touches...
    local classe=$1
    shift
    xdotool windowfocus --sync "$(fenetre "$classe")" key --delay 20 "$@"
}

# A key to the window of class $1, which ends the viewer, then its terminal waited for.
finit() { # classe
    tape "$1" space
    wait "$terminal" || true
    terminal=
}

# The viewer in a terminal of $1 cells, the teapot chosen and started; $2 says
# whether a display is given to it (then its window opens).
lance() { # taille avec_display
    local env=(env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TERM=xterm-256color)
    [ "$2" = oui ] && env+=("DISPLAY=$DISPLAY")
    xterm -bg black -fg grey90 -geometry "$1+0+0" -e "${env[@]}" \
        sh -c 'cd models && exec ../build/run/toupie' &
    terminal=$!
    sleep 1
    tape xterm 4 Return
    sleep 1
    tape xterm space # the counts read: the animation
    sleep 2
}

ecrans() {
    travail=$(mktemp -d)
    exec 3>"$travail/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
    xvfb=$!
    exec 3>&-
    local i
    for i in $(seq 50); do [ -s "$travail/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$travail/display")

    lance 100x30 non
    photo xterm docs/terminal.png
    finit xterm

    lance 80x25 oui
    photo toupie docs/fenetre.png
    finit toupie

    say "the page (build/web) in chromium"
    NODE_PATH="$racine/build/npm/node_modules" node - "$racine/build/web" docs/page.png <<'EOF'
const { sert, lanceChromium, attendsConsole } = require(process.cwd() + '/tests/page/navigateur.cjs');
(async () => {
  const [dossier, sortie] = process.argv.slice(2);
  const serveur = await sert(dossier);
  const navigateur = await lanceChromium();
  try {
    const page = await navigateur.newPage({ viewport: { width: 800, height: 600 } });
    await page.goto(serveur.url);
    await attendsConsole(page, 'Choix ->');
    await page.keyboard.type('4');
    await page.keyboard.press('Enter');
    await attendsConsole(page, 'Appuyez sur <retour>');
    await page.keyboard.press('x');
    await page.waitForFunction(() => window.toupie.imagesAffichees >= 100);
    await page.screenshot({ path: sortie });
  } finally {
    await navigateur.close();
    await serveur.ferme();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
EOF
    printf '%s  %s octets\n' docs/page.png "$(stat -c %s docs/page.png)"
}

case "$quoi" in
    gifs) gifs ;;
    ecrans) ecrans ;;
    tout) gifs; ecrans ;;
    *) echo "usage: tools/images.sh [gifs|ecrans]" >&2; exit 2 ;;
esac
