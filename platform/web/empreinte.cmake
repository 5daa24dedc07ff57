# The SHA-256 of the page's models file, written beside it in sha256sum's
# form, so that the page can tell it from another file of the same size.
#   cmake -DFICHIER=<toupie.data> -P empreinte.cmake
file(SHA256 "${FICHIER}" empreinte)
get_filename_component(nom "${FICHIER}" NAME)
file(WRITE "${FICHIER}.sha256" "${empreinte}  ${nom}\n")
