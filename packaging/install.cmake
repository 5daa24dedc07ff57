# Installed like any Linux program: the two programs, the six models, the
# manual pages, a desktop entry and its icon, and the documents; and a Debian
# package of the same files (cpack -G DEB).
include(GNUInstallDirs)

install(TARGETS toupie toupie-snap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS toupie_fenetre_module LIBRARY DESTINATION ${TOUPIE_MODULEDIR})
install(FILES models/cube.asc models/torus.asc models/cylindre.asc models/teapot.asc
              models/sphere.asc models/spindle.asc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/toupie/models)
install(FILES packaging/org.example.toupie.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/toupie.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The pages and the desktop entry name installed paths, so they are made at
# install time, for the prefix actually installed to (--prefix, or the package's
# /usr); so are the documents made from the sources: the copyright file (the
# licence, as Debian reads it), the change log and the README, compressed like the pages.
install(CODE "
  set(TOUPIE_SOURCES [[${PROJECT_SOURCE_DIR}/packaging]])
  set(TOUPIE_LICENCE [[${PROJECT_SOURCE_DIR}/LICENSE]])
  set(TOUPIE_LISEZMOI [[${PROJECT_SOURCE_DIR}/README.md]])
  set(TOUPIE_SORTIE [[${PROJECT_BINARY_DIR}/packaging]])
  set(TOUPIE_VERSION [[${PROJECT_VERSION}]])
  set(TOUPIE_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
  set(TOUPIE_DATADIR [[${CMAKE_INSTALL_DATADIR}]])
  set(TOUPIE_MANDIR [[${CMAKE_INSTALL_MANDIR}]])
  set(TOUPIE_DOCDIR [[${CMAKE_INSTALL_DOCDIR}]])
  set(TOUPIE_MODULEDIR [[${TOUPIE_MODULEDIR}]])
")
install(SCRIPT packaging/chemins.cmake)

set(CPACK_PACKAGE_NAME toupie)
set(CPACK_PACKAGE_VENDOR "the toupie authors")
set(CPACK_PACKAGE_CONTACT "the toupie authors <toupie@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://example.org/toupie)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small real-time viewer for triangle meshes")
# Lines of a control file's description stay short.
set(CPACK_PACKAGE_DESCRIPTION [[
A text menu (in French) picks one of six models; the mesh is read from a
3D Studio ASCII (.asc) file, and it spins, flat-shaded, in a 320x200
picture of 256 colours, one degree per frame at the 70.086 Hz of the VGA's
retrace, until a key is pressed. The picture is shown in a window when a
display can be opened, in the terminal otherwise. toupie-snap writes the
same frames as PNG or animated GIF pictures.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The dependencies, from the linked libraries: those of the programs are
# required, those of the window module only recommended (without them the
# picture goes to the terminal). Worked out by packaging/paquet.cmake.in when
# the package is made.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/paquet.cmake
     INPUT ${PROJECT_SOURCE_DIR}/packaging/paquet.cmake.in)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/paquet.cmake)
# package_source: one toupie-VERSION.tar.xz of the tracked sources (paquet.cmake.in).
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME toupie-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/" "/node_modules/")
include(CPack)
