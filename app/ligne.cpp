/*
 * Two passes over argv settle the command line: the first looks only for help or version, the
 * second checks the rest and picks the model file. Requested text goes to stdout and complaints to
 * stderr; both give the caller an exit status of zero or more, and -1 alone lets the viewer start.
 */
#include "app/ligne.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/apropos.h"

namespace toupie {

namespace {

constexpr int STATUT_USAGE = 2;

const char AIDE[] =
    "Usage : toupie [FICHIER.asc]\n"
    "        toupie --help | --version\n"
    "\n"
    "Sans argument, le menu propose les six modèles ; avec FICHIER.asc, le modèle de\n"
    "ce fichier (3D Studio ASCII, 75 sommets et 150 faces au plus). Ses statistiques\n"
    "sont montrées, puis une touche le fait tourner jusqu'à la touche suivante.\n"
    "Le nom est pris tel qu'il est écrit, majuscules comprises.\n"
    "\n"
    "  -h, --help     affiche cette aide\n"
    "      --version  affiche la version\n"
    "\n"
    "Statut de sortie : 0 à la fin normale, 1 si l'entrée finit avant le choix ou si\n"
    "la sortie n'a pu être écrite, 2 si les arguments sont invalides, 254 si le\n"
    "modèle est refusé.\n"
    "\n" TOUPIE_ANOMALIES;

const char VERSION[] = "toupie " TOUPIE_VERSION "\n" TOUPIE_DROITS;

int usage(const char* message, const char* quoi) {
    std::fprintf(stderr, "toupie : %s%s\nEssayez « toupie --help ».\n", message, quoi);
    return STATUT_USAGE;
}

int affiche(const char* texte) {
    std::fputs(texte, stdout);
    // stdout may be buffered, so a full disk can show only at the flush; without it, lost text
    // would still return 0.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "toupie : erreur d'écriture : %s\n", std::strerror(errno));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

} // namespace

int lit_ligne(int argc, char** argv, const char*& fichier) {
    fichier = nullptr;
    bool options = true; // until --
    // A pass of its own, so help wins over an earlier mistake: `toupie --bad --help` prints the
    // help and returns 0. It stops at `--`, after which `--help` is a file name.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) return affiche(AIDE);
        if (std::strcmp(a, "--version") == 0) return affiche(VERSION);
    }
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {
            options = false;
        } else if (options && a[0] == '-' && a[1] != '\0') {
            return usage("option inconnue : ", a);
        } else if (fichier != nullptr) {
            return usage("un seul fichier modèle à la fois : en trop, ", a);
        } else {
            // Also reached by a lone `-`, and after `--` by names such as `-x.asc`.
            fichier = a;
        }
    }
    return -1;
}

} // namespace toupie
