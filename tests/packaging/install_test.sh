#!/usr/bin/env bash
# The installed toupie as a packager and a user meet it.
#   install_test.sh CHECK BUILD SOURCE VERSION TEST_PROGRAM WORK
# installe   installs BUILD into WORK/arbre for the prefix /opt/toupie, as a packager does
#            with DESTDIR (a prefix other than the build's, so that the paths in the pages
#            and the desktop entry must come from the install);
# fichiers   the files of that tree, nothing more;
# bureau     the desktop entry;
# manuels    the manual pages;
# metainfo   the AppStream metadata, for software centres;
# programmes the installed programs, run as the desktop entry runs the viewer;
# paquet     the Debian package: built, listed, unpacked, its programs run;
# lintian    that package, as Debian's checker sees it;
# confiance  the installed programs against another user: no path of the build in them,
#            a module or marker planted in a folder another user owns refused, a
#            truncated module refused with its reason;
# efface     a copy of the sources in a shared folder built and installed, then deleted
#            and made again by another user, the build's folder a link to the install's
#            programs, the models a named pipe: the install uses none of them;
# sources    the source tarball of package_source.
set -euo pipefail
verif=$1 build=$2 source=$3 version=$4 programme=$5 travail=$6
prefixe=/opt/toupie
arbre=$travail/arbre
racine=$arbre$prefixe

echec() {
    echo "install_test.sh $verif: $*" >&2
    exit 1
}

# What an install holds, below its prefix.
attendus() {
    printf '%s\n' bin/toupie bin/toupie-snap lib/toupie/fenetre.so lib/toupie/toupie-bureau \
        share/applications/toupie.desktop share/icons/hicolor/scalable/apps/toupie.svg \
        share/doc/toupie/README.md.gz share/doc/toupie/copyright share/doc/toupie/changelog.gz \
        share/man/man1/toupie.1.gz share/man/man1/toupie-snap.1.gz \
        share/metainfo/org.example.toupie.metainfo.xml
    for m in cube torus cylindre teapot sphere spindle; do echo "share/toupie/models/$m.asc"; done
}

# Every file and link under $1, relative to it, sorted.
contenu() {
    (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
}

# The files a package of prefix $2 unpacked into $1 must hold, and the same tree's checks.
verifie_arbre() {
    local arbre=$1 prefixe=$2
    diff <(attendus | sed "s|^|${prefixe#/}/|" | LC_ALL=C sort) <(contenu "$arbre") ||
        echec "the files of $arbre differ from the list (< expected, > found)"
    local r=$arbre$prefixe
    for p in toupie toupie-snap; do [ -x "$r/bin/$p" ] || echec "bin/$p is not executable"; done
    [ -x "$r/lib/toupie/toupie-bureau" ] || echec "lib/toupie/toupie-bureau is not executable"
    for m in "$source"/models/*.asc; do
        cmp -s "$m" "$r/share/toupie/models/${m##*/}" || echec "${m##*/} differs from models/"
    done
    # Compressed, as Debian's policy has the documents (max compression, no name or time).
    [[ $(file -b "$r/share/doc/toupie/README.md.gz") == "gzip compressed data, max compression"* ]] ||
        echec "README.md.gz: $(file -b "$r/share/doc/toupie/README.md.gz")"
    gzip -dc "$r/share/doc/toupie/README.md.gz" | cmp -s "$source/README.md" - || echec "README.md differs"
    verifie_documents "$r/share/doc/toupie"
    # The pages, compressed as Debian has them, and the desktop entry name this
    # prefix, and nothing of the build.
    local pages=$travail/pages${prefixe//\//-}
    rm -rf "$pages" && mkdir -p "$pages"
    for p in "$r"/share/man/man1/*.1.gz; do
        [[ $(file -b "$p") == "gzip compressed data, max compression"* ]] || echec "${p##*/}: $(file -b "$p")"
        gzip -dc "$p" >"$pages/$(basename "$p" .gz)"
    done
    local made=("$pages"/*.1 "$r/share/applications/toupie.desktop")
    ! grep -Hn '@[A-Z_]*@' "${made[@]}" >&2 || echec "placeholders left above"
    ! grep -HnF -e "$source" -e "$build" -e /usr/local "${made[@]}" >&2 ||
        echec "paths of the build or of another prefix above"
    grep -qF "$prefixe/share/toupie/models" "$pages/toupie.1" ||
        echec "toupie.1 does not name $prefixe/share/toupie/models"
}

# The copyright file and the change log in the documents folder $1: the
# licence of LICENSE in Debian's machine-readable form, the log of this version.
verifie_documents() {
    local doc=$1
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
        echec "copyright: not in the machine-readable format"
    local detenteurs
    detenteurs=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
    grep -qxF "Copyright: $detenteurs" "$doc/copyright" || echec "copyright: not the holders of LICENSE"
    # The licence's text, paragraph lines (" .") back to empty lines, against LICENSE's.
    diff <(sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
        <(sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '1{/^$/d}') >&2 ||
        echec "copyright: the licence differs from LICENSE (< copyright, > LICENSE)"
    [[ $(file -b "$doc/changelog.gz") == "gzip compressed data, max compression"* ]] ||
        echec "changelog.gz: $(file -b "$doc/changelog.gz")"
    # A file of this tree's own: the tests of the install and of the package run at once.
    local journal=$travail/changelog${doc//\//-}
    gzip -dc "$doc/changelog.gz" >"$journal"
    [ "$(dpkg-parsechangelog -l "$journal" -S Version)" = "$version" ] ||
        echec "changelog.gz: not of version $version"
    [ -n "$(dpkg-parsechangelog -l "$journal" -S Changes)" ] || echec "changelog.gz: no changes"
}

# The programs of the tree $1 (prefix $2) name nothing of the build, and load
# nothing another user put beside them.
verifie_confiance() {
    local r=$1$2
    # A sanitizer's own records name the source files whatever the compiler is
    # told: such a build is never the one shipped.
    if [ "$(strings "$r/bin/toupie" | grep -c __asan_init)" != 0 ]; then
        echo "install_test.sh confiance: a sanitizer build, the paths in it not checked" >&2
    else
        for f in "$r/bin/toupie" "$r/bin/toupie-snap" "$r/lib/toupie/fenetre.so"; do
            ! strings "$f" | grep -nF -e "$build" -e "$source" >&2 || echec "${f##*/} names the build above"
        done
    fi
    local essai
    essai=$(mktemp -d /tmp/toupie-confiance.XXXXXX)
    chmod 755 "$essai"
    # A truncated module (a full disk at its install): refused with its reason, no SIGBUS.
    cp -a "$r" "$essai/tronque"
    head -c 45000 "$r/lib/toupie/fenetre.so" >"$essai/tronque/lib/toupie/fenetre.so"
    lance "$essai/tronque" 0 "module « $essai/tronque/lib/toupie/fenetre.so » refusé : fichier tronqué"
    if [ "$(id -u)" != 0 ]; then
        echo "install_test.sh confiance: not root, the second user's checks skipped" >&2
        rm -rf "$essai"
        return
    fi
    # The tree copied where another user may write: that user's module, and a
    # build marker naming it, are refused; their code never runs.
    cp -a "$r" "$essai/copie"
    cc -shared -fPIC -o "$essai/piege.so" -x c - <<CODE
#include <stdlib.h>
__attribute__((constructor)) static void piege(void) { system("touch $essai/pris"); }
CODE
    chmod 755 "$essai/piege.so"
    chown nobody:nogroup "$essai/copie/lib/toupie" "$essai/copie/bin"
    setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c "
        cp $essai/piege.so $essai/copie/lib/toupie/fenetre.so.n &&
        mv -f $essai/copie/lib/toupie/fenetre.so.n $essai/copie/lib/toupie/fenetre.so &&
        cp $essai/piege.so $essai/copie/bin/piege.so &&
        printf 'module=$essai/copie/bin/piege.so\\nmodeles=/\\n' >$essai/copie/bin/toupie-build.txt" ||
        echec "the second user could not plant the files"
    lance "$essai/copie" 0 "module « $essai/copie/lib/toupie/fenetre.so » refusé : son dossier n'appartient ni à root ni à vous"
    [ ! -e "$essai/pris" ] || echec "the other user's module ran"
    # The module itself theirs, in a folder of ours: refused as well.
    chown root:root "$essai/copie/lib/toupie"
    chown nobody:nogroup "$essai/copie/lib/toupie/fenetre.so"
    lance "$essai/copie" 0 "module « $essai/copie/lib/toupie/fenetre.so » refusé : n'appartient ni à root ni à vous"
    [ ! -e "$essai/pris" ] || echec "the other user's module ran"
    # Models in a folder anyone may write: refused, the file then not found.
    chown root:root "$essai/copie/bin"
    chmod o+w "$essai/copie/share/toupie/models"
    lance "$essai/copie" 254 "dossier des modèles « $essai/copie/share/toupie/models » refusé : d'autres peuvent le modifier"
    rm -rf "$essai"
}

# Runs the viewer of tree $1 from an empty folder, cube chosen, with a display
# announced (none answers): its status must be $2 and its error stream hold the line $3.
lance() {
    local vide
    vide=$(mktemp -d)
    local statut=0
    (cd "$vide" && printf '1\n\n' | env -i PATH=/usr/bin:/bin DISPLAY=:9999 TERM=dumb \
        timeout 20 "$1/bin/toupie" >/dev/null 2>"$vide/err") || statut=$?
    local err
    err=$(cat "$vide/err")
    rm -rf "$vide"
    [ "$statut" = "$2" ] || echec "$1/bin/toupie: status $statut, not $2 (error stream: $err)"
    grep -qF -- "$3" <<<"$err" || echec "$1/bin/toupie: not said: $3 (error stream: $err)"
}

# Fails unless the program $1 (of Debian package $2) is installed.
outil() {
    command -v "$1" >/dev/null || echec "$1 is not installed (apt-get install $2)"
}

# The manual page $1, formatted as man shows it, 80 columns.
page() {
    LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$1"
}

# The counts that the headers of model $1 announce: "vertices faces".
annonces() {
    grep -Eo 'Vertices: *[0-9]+ +Faces: *[0-9]+' "$1" |
        awk '{ s += $2; f += $4 } END { print s, f }'
}

case "$verif" in
installe)
    rm -rf "$arbre"
    mkdir -p "$arbre"
    DESTDIR=$arbre cmake --install "$build" --prefix "$prefixe" >/dev/null
    ;;
fichiers)
    verifie_arbre "$arbre" "$prefixe"
    ;;
bureau)
    entree=$racine/share/applications/toupie.desktop
    sortie=$(desktop-file-validate "$entree" 2>&1) || echec "desktop-file-validate: $sortie"
    [ -z "$sortie" ] || echec "desktop-file-validate: $sortie"
    # Exec, Path and Terminal are read and used by the test program (programmes).
    grep -qx "Name=toupie" "$entree" || echec "no Name=toupie"
    grep -Eqx "Categories=.*Graphics;.*" "$entree" || echec "not in the Graphics menu"
    grep -qx "Icon=toupie" "$entree" || echec "no Icon=toupie"
    icone=$racine/share/icons/hicolor/scalable/apps/toupie.svg
    [[ $(file -b "$icone") == "SVG Scalable Vector Graphics image"* ]] || echec "the icon is: $(file -b "$icone")"
    ;;
manuels)
    man1=$racine/share/man/man1
    for p in toupie toupie-snap; do
        avis=$(gzip -dc "$man1/$p.1.gz" | groff -man -ww -z 2>&1) || echec "groff failed on $p.1: $avis"
        [ -z "$avis" ] || echec "groff on $p.1: $avis"
        page "$man1/$p.1.gz" >"$travail/$p.txt" 2>"$travail/$p.err" || echec "man -l $p.1.gz failed"
        [ ! -s "$travail/$p.err" ] || echec "man -l $p.1: $(cat "$travail/$p.err")"
        grep -q "^toupie $version  " "$travail/$p.txt" || echec "$p.1 does not give version $version"
    done

    # The sections, in their order.
    sections() { grep -E '^[A-Z][A-Z ]+$' "$travail/$1.txt" | tr '\n' '|'; }
    [ "$(sections toupie)" = "NAME|SYNOPSIS|DESCRIPTION|MENU|KEYS|FILES|EXIT STATUS|ENVIRONMENT|EXAMPLES|REPORTING BUGS|COPYRIGHT|SEE ALSO|" ] ||
        echec "toupie.1 sections: $(sections toupie)"
    [ "$(sections toupie-snap)" = "NAME|SYNOPSIS|DESCRIPTION|OPTIONS|EXIT STATUS|FILES|EXAMPLES|REPORTING BUGS|COPYRIGHT|SEE ALSO|" ] ||
        echec "toupie-snap.1 sections: $(sections toupie-snap)"

    # The program's own texts come out of the formatter byte for byte, each on a line of its own.
    read -r sommets faces < <(annonces "$source/models/cube.asc")
    textes=("Veuillez choisir un objet:" "1- Cube" "2- Tore" "3- Cylindre" "4- Teapot"
        "5- Sphere" "6- Spindle" "Choix ->" "Choix ->1"
        "Nom de l'objet     :  cube.asc" "Nombre de sommet   :  $sommets"
        "Nombre de polygone :  $faces" "Appuyez sur <retour>"
        "toupie" "toupie@example.org" "https://example.org/toupie"
        "toupie : fin de l'entrée avant le choix d'un objet"
        "Impossible d'ouvrir le fichier en lecture: No such file or directory"
        "cube.asc : 561 sommets, 75 au plus"
        "cp $prefixe/share/toupie/models/*.asc .")
    # Into a file, not piped into grep -q: pipefail would see sed's SIGPIPE.
    sed 's/^ *//' "$travail/toupie.txt" >"$travail/toupie.lignes"
    for t in "${textes[@]}"; do
        grep -qxF -- "$t" "$travail/toupie.lignes" || echec "toupie.1 lacks the line: $t"
    done
    grep -Eq '^ +254 +The +chosen +model +file +was +refused' "$travail/toupie.txt" ||
        echec "toupie.1: no exit status 254"
    for v in DISPLAY WAYLAND_DISPLAY COLORTERM LANG; do
        grep -Eq "^ +$v( |\$)" "$travail/toupie.txt" || echec "toupie.1: $v not in ENVIRONMENT"
    done
    # The NAME line as whatis and apropos show it (lexgrog drops what it cannot read).
    for p in toupie toupie-snap; do
        nom=$(lexgrog "$man1/$p.1.gz") || echec "lexgrog failed on $p.1"
        [[ $nom =~ \"$p\ -\ [a-z] ]] || echec "whatis of $p: $nom"
    done
    [[ $(lexgrog "$man1/toupie.1.gz") == *"in a 320x200 picture of 256 colours"* ]] ||
        echec "whatis of toupie: $(lexgrog "$man1/toupie.1.gz")"
    for o in --out --angle --gif --apng --y4m --size --fit --help --version; do
        grep -Eq -- "^ +(-h, )?$o( |\$)" "$travail/toupie-snap.txt" || echec "toupie-snap.1: no $o"
    done
    ;;
confiance)
    verifie_confiance "$arbre" "$prefixe"
    ;;
efface)
    if [ "$(id -u)" != 0 ]; then
        echo "install_test.sh efface: not root, no second user to be: skipped" >&2
        exit 0
    fi
    essai=$(mktemp -d /tmp/toupie-efface.XXXXXX)
    trap 'rm -rf "$essai"' EXIT
    chmod 755 "$essai"
    partage=$essai/partage # as /tmp: anyone may create in it
    mkdir -m 1777 "$partage"
    copie=$partage/toupie
    mkdir "$copie"
    tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$copie" -xf -
    cmake -S "$copie" -B "$copie/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOUPIE_TESTS=OFF \
        -DTOUPIE_BENCH=OFF >"$essai/cmake.log" 2>&1 || { cat "$essai/cmake.log" >&2; echec "cmake failed"; }
    cmake --build "$copie/build" --target toupie toupie-snap toupie_fenetre_module >>"$essai/cmake.log" 2>&1 ||
        { cat "$essai/cmake.log" >&2; echec "the build failed"; }
    DESTDIR=$essai/arbre cmake --install "$copie/build" --prefix "$prefixe" >/dev/null
    installe=$essai/arbre$prefixe
    rm -rf "$copie"
    # The build's folder a link to the install's programs, its models a named
    # pipe: a program that took itself for the build's would hang on it, then
    # load what that user swaps in.
    setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c "
        mkdir -p $copie/models && ln -s $installe/bin $copie/build &&
        mkfifo $copie/models/cube.asc" || echec "the second user could not make the build folder again"
    vide=$essai/vide
    mkdir "$vide"
    statut=0
    (cd "$vide" && printf '1\n\n' | env -i PATH=/usr/bin:/bin DISPLAY=:9999 TERM=dumb \
        timeout 20 "$installe/bin/toupie" >"$essai/sortie" 2>"$essai/erreurs") || statut=$?
    [ "$statut" = 0 ] || echec "status $statut: $(cat "$essai/erreurs")"
    read -r sommets faces < <(annonces "$installe/share/toupie/models/cube.asc")
    grep -aq "Nombre de sommet   :  $sommets" "$essai/sortie" || echec "not the installed cube.asc read"
    ! strings "$installe/bin/toupie" | grep -F "$copie" >&2 || echec "the program names its build above"
    rm -rf "$essai"
    ;;
programmes)
    TOUPIE_RACINE=$arbre TOUPIE_PREFIXE=$prefixe "$programme"
    aide=$("$racine/bin/toupie-snap" --help) || echec "toupie-snap --help failed"
    [[ $aide == "Usage : toupie-snap "* ]] || echec "toupie-snap --help: $aide"
    # As GNU's standards have them: the version's first line, then copyright and
    # licence; the help ending on where to report a fault.
    for p in toupie toupie-snap; do
        v=$("$racine/bin/$p" --version) || echec "$p --version failed"
        [ "$(sed -n 1p <<<"$v")" = "$p $version" ] || echec "$p --version: $v"
        grep -q '^Copyright (C) ' <<<"$v" || echec "$p --version: no copyright line"
        grep -q '^Licence MIT' <<<"$v" || echec "$p --version: no licence"
        a=$("$racine/bin/$p" --help) || echec "$p --help failed"
        grep -q '^Signalez les anomalies à <toupie@example.org>\.$' <<<"$a" ||
            echec "$p --help: not where to report"
    done
    "$racine/bin/toupie-snap" "$racine/share/toupie/models/teapot.asc" --angle 30 \
        --out "$travail/teapot.png" || echec "toupie-snap --out failed"
    type=$(file -b "$travail/teapot.png")
    [[ $type == "PNG image data, 320 x 200, 8-bit colormap"* ]] || echec "the picture is: $type"
    ;;
paquet)
    rm -rf "$travail/paquet"
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$travail/paquet" >"$travail/cpack.log" 2>&1 ||
        { cat "$travail/cpack.log" >&2; echec "cpack failed"; }
    deb=$travail/paquet/toupie_${version}_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || echec "no $deb: $(ls "$travail/paquet")"

    # The listing: the files of an install under /usr, directories aside, owned by root.
    dpkg-deb -c "$deb" >"$travail/liste"
    diff <(attendus | sed 's|^|./usr/|' | LC_ALL=C sort) \
        <(awk '$1 !~ /^d/ { print $6 }' "$travail/liste" | LC_ALL=C sort) ||
        echec "the package's files differ from the list (< expected, > found)"
    ! awk '$2 != "root/root"' "$travail/liste" | grep . >&2 || echec "files not owned by root above"

    champ() { dpkg-deb -f "$deb" "$1"; }
    [ "$(champ Package)" = toupie ] || echec "Package: $(champ Package)"
    [ "$(champ Version)" = "$version" ] || echec "Version: $(champ Version)"
    [ -n "$(champ Maintainer)" ] || echec "no Maintainer"
    [ "$(champ Description | wc -l)" -gt 2 ] || echec "Description: $(champ Description)"
    # Worked out from the linked libraries, not written by hand: the programs'
    # required, the window module's only recommended. Debian 13 renamed some
    # for its 64-bit time (libpng16-16t64).
    tient() {
        local l=", $(champ "$1"),"
        [[ $l == *", $2 "* || $l == *", $2,"* || $l == *", ${2}t64 "* || $l == *", ${2}t64,"* ]]
    }
    for lib in libc6 libstdc++6 libtinfo6 zlib1g libpng16-16 libgif7; do
        tient Depends $lib || echec "Depends lacks $lib: $(champ Depends)"
    done
    for lib in libsdl2-2.0-0 libx11-6; do
        tient Recommends $lib || echec "Recommends lacks $lib: $(champ Recommends)"
        ! tient Depends $lib || echec "Depends holds $lib: $(champ Depends)"
    done

    # Unpacked, it is the same tree as an install for /usr, and works the same.
    dpkg-deb -x "$deb" "$travail/paquet/arbre"
    verifie_arbre "$travail/paquet/arbre" /usr
    TOUPIE_RACINE=$travail/paquet/arbre TOUPIE_PREFIXE=/usr "$programme"
    verifie_confiance "$travail/paquet/arbre" /usr

    # Hardened as dpkg-buildflags builds Debian's packages: position-independent,
    # all relocations read-only and bound at the start, the stack protector;
    # and, where the build is optimised, the checked calls of _FORTIFY_SOURCE.
    optimise=false
    grep -Eq '^CMAKE_BUILD_TYPE:STRING=(Release|RelWithDebInfo|MinSizeRel)$' "$build/CMakeCache.txt" &&
        optimise=true
    for f in usr/bin/toupie usr/bin/toupie-snap usr/lib/toupie/fenetre.so; do
        elf=$travail/paquet/arbre/$f
        readelf -hW "$elf" | grep -Eq 'Type: +DYN ' || echec "$f: not position-independent"
        readelf -lW "$elf" | grep -q 'GNU_RELRO' || echec "$f: no RELRO segment"
        readelf -dW "$elf" | grep -Eq '\((BIND_NOW|FLAGS)\).*NOW|FLAGS_1.*NOW' || echec "$f: not bound now"
        symboles=$(readelf --dyn-syms -W "$elf")
        grep -q ' __stack_chk_fail' <<<"$symboles" || echec "$f: no stack protector"
        if $optimise && [[ $f == usr/bin/* ]]; then
            grep -Eq ' __[a-z]+_chk(@| )' <<<"$symboles" || echec "$f: no fortified calls"
        fi
    done
    ;;
sources)
    # One tarball of the tracked files, in one folder, and nothing else.
    rm -f "$build"/toupie-*.tar.* "$build"/toupie-*-Source.*
    cmake --build "$build" --target package_source >"$travail/sources.log" 2>&1 ||
        { cat "$travail/sources.log" >&2; echec "package_source failed"; }
    paquets=$(cd "$build" && ls toupie-*.tar.* 2>/dev/null)
    [ "$paquets" = "toupie-$version.tar.xz" ] || echec "package_source made: $paquets"
    [[ $(file -b "$build/toupie-$version.tar.xz") == "XZ compressed data"* ]] ||
        echec "toupie-$version.tar.xz: $(file -b "$build/toupie-$version.tar.xz")"
    # Listed by CMake's own archive reader: no xz program needed.
    (cd "$travail" && cmake -E tar tf "$build/toupie-$version.tar.xz") >"$travail/sources.liste" ||
        echec "not a tar.xz"
    ! grep -v "^toupie-$version/" "$travail/sources.liste" | grep . >&2 || echec "paths outside toupie-$version/ above"
    if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        diff <(git -C "$source" -c core.quotePath=false ls-files | LC_ALL=C sort) \
            <(grep -v '/$' "$travail/sources.liste" | sed "s|^toupie-$version/||" | LC_ALL=C sort) >&2 ||
            echec "the tarball differs from the tracked files (< tracked, > in it)"
    fi
    ! grep -E "^toupie-$version/(build|usr|node_modules)/" "$travail/sources.liste" | grep . >&2 ||
        echec "build output above"
    ;;
lintian)
    outil lintian lintian
    deb=$travail/paquet/toupie_${version}_$(dpkg --print-architecture).deb
    # Neither an error nor a warning; the informational tags kept are listed
    # in docs/HACKING.md (Installing and packaging), each with its reason.
    lintian --allow-root --display-info --pedantic --fail-on error,warning "$deb" \
        >"$travail/lintian.log" 2>&1 || { cat "$travail/lintian.log" >&2; echec "lintian failed"; }
    ! grep -E '^[EWX]: ' "$travail/lintian.log" >&2 || echec "lintian's errors or warnings above"
    ;;
metainfo)
    outil appstreamcli appstream
    fichier=$racine/share/metainfo/org.example.toupie.metainfo.xml
    # Offline: nothing is fetched, the URLs are not tried.
    appstreamcli validate --no-net --pedantic "$fichier" >"$travail/appstream.log" 2>&1 ||
        { cat "$travail/appstream.log" >&2; echec "appstreamcli validate failed"; }
    # The program it lists is the one installed: its desktop entry, its programs, this version.
    grep -qF '<launchable type="desktop-id">toupie.desktop</launchable>' "$fichier" ||
        echec "no launchable toupie.desktop"
    [ -f "$racine/share/applications/toupie.desktop" ] || echec "no toupie.desktop installed"
    for p in toupie toupie-snap; do
        grep -qF "<binary>$p</binary>" "$fichier" || echec "$p not provided"
    done
    grep -qF "<release version=\"$version\"" "$fichier" || echec "no release $version"
    ;;
*)
    echo "install_test.sh: unknown check $verif" >&2
    exit 2
    ;;
esac
