# Run at install time (see install.cmake): the manual pages and the desktop
# entry, with the installed paths of this prefix.
function(absolu variable chemin)
  if(IS_ABSOLUTE "${chemin}")
    set(${variable} "${chemin}" PARENT_SCOPE)
  else()
    set(${variable} "${CMAKE_INSTALL_PREFIX}/${chemin}" PARENT_SCOPE)
  endif()
endfunction()

absolu(bindir "${TOUPIE_BINDIR}")
absolu(datadir "${TOUPIE_DATADIR}")
absolu(mandir "${TOUPIE_MANDIR}")
absolu(docdir "${TOUPIE_DOCDIR}")
set(TOUPIE_MODELES "${datadir}/toupie/models")
set(TOUPIE_MODULE "${CMAKE_INSTALL_PREFIX}/${TOUPIE_MODULEDIR}/fenetre.so")
set(TOUPIE_DOC "${docdir}")
set(TOUPIE_TRYEXEC "${bindir}/toupie")
# The desktop entry runs the viewer through a script beside its module, which
# finds it relative to itself (a moved tree too).
set(lanceur "${CMAKE_INSTALL_PREFIX}/${TOUPIE_MODULEDIR}/toupie-bureau")
file(RELATIVE_PATH TOUPIE_VERS_BIN "${CMAKE_INSTALL_PREFIX}/${TOUPIE_MODULEDIR}" "${bindir}")

# An Exec line is a command line: a path with anything but plain characters is quoted.
set(TOUPIE_EXEC "${lanceur}")
if(NOT TOUPIE_EXEC MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" TOUPIE_EXEC "${TOUPIE_EXEC}")
  set(TOUPIE_EXEC "\"${TOUPIE_EXEC}\"")
endif()
# Then every value is a desktop-entry string: backslashes doubled, and % in Exec doubled.
foreach(v TOUPIE_EXEC TOUPIE_TRYEXEC)
  string(REPLACE "\\" "\\\\" ${v} "${${v}}")
endforeach()
string(REPLACE "%" "%%" TOUPIE_EXEC "${TOUPIE_EXEC}")
string(REPLACE "\\" "\\\\" TOUPIE_MODELES_BUREAU "${TOUPIE_MODELES}")

# One folder per destination: installs to several places may run at once.
string(MD5 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
string(APPEND TOUPIE_SORTIE "/${destination}")
configure_file("${TOUPIE_SOURCES}/toupie.1.in" "${TOUPIE_SORTIE}/toupie.1" @ONLY)
configure_file("${TOUPIE_SOURCES}/toupie-snap.1.in" "${TOUPIE_SORTIE}/toupie-snap.1" @ONLY)
set(TOUPIE_MODELES "${TOUPIE_MODELES_BUREAU}")
configure_file("${TOUPIE_SOURCES}/toupie.desktop.in" "${TOUPIE_SORTIE}/toupie.desktop" @ONLY)
configure_file("${TOUPIE_SOURCES}/toupie-bureau.in" "${TOUPIE_SORTIE}/toupie-bureau" @ONLY)

# The copyright file: the licence in Debian's machine-readable form.
file(READ "${TOUPIE_LICENCE}" licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]*)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "${TOUPIE_LICENCE}: no copyright line followed by the licence")
endif()
set(detenteurs "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" texte "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " texte " ${texte}")
file(WRITE "${TOUPIE_SORTIE}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: toupie
Upstream-Contact: the toupie authors <toupie@example.org>
Source: https://example.org/toupie

Files: *
Copyright: ${detenteurs}
License: Expat
${texte}
")

# Compressed as Debian wants them, the same bytes from one install to the next.
function(compresse source cible)
  execute_process(COMMAND gzip -9nc INPUT_FILE "${source}" OUTPUT_FILE "${cible}"
                  RESULT_VARIABLE statut)
  if(NOT statut EQUAL 0)
    message(FATAL_ERROR "gzip of ${source} failed")
  endif()
endfunction()
compresse("${TOUPIE_SORTIE}/toupie.1" "${TOUPIE_SORTIE}/toupie.1.gz")
compresse("${TOUPIE_SORTIE}/toupie-snap.1" "${TOUPIE_SORTIE}/toupie-snap.1.gz")
compresse("${TOUPIE_SOURCES}/changelog" "${TOUPIE_SORTIE}/changelog.gz")
compresse("${TOUPIE_LISEZMOI}" "${TOUPIE_SORTIE}/README.md.gz")

file(INSTALL DESTINATION "${mandir}/man1" TYPE FILE
     FILES "${TOUPIE_SORTIE}/toupie.1.gz" "${TOUPIE_SORTIE}/toupie-snap.1.gz")
file(INSTALL DESTINATION "${docdir}" TYPE FILE
     FILES "${TOUPIE_SORTIE}/copyright" "${TOUPIE_SORTIE}/changelog.gz"
           "${TOUPIE_SORTIE}/README.md.gz")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${TOUPIE_MODULEDIR}" TYPE PROGRAM
     FILES "${TOUPIE_SORTIE}/toupie-bureau")
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE
     FILES "${TOUPIE_SORTIE}/toupie.desktop")
