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
set(TOUPIE_DOC "${docdir}")
set(TOUPIE_TRYEXEC "${bindir}/toupie")

# An Exec line is a command line: a path with anything but plain characters is quoted.
set(TOUPIE_EXEC "${TOUPIE_TRYEXEC}")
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

file(INSTALL DESTINATION "${mandir}/man1" TYPE FILE
     FILES "${TOUPIE_SORTIE}/toupie.1" "${TOUPIE_SORTIE}/toupie-snap.1")
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE
     FILES "${TOUPIE_SORTIE}/toupie.desktop")
