// toupie-snap: the frames of the viewer as pictures, for documentation, bug
// reports and golden tests. Same reader, same frame composition as the viewer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/image.h"
#include "model/asc.h"
#include "render/tampon.h"
#include "snap/images.h"
#include "snap/options.h"
#include "snap/sortie.h"

namespace {

using toupie::SNAP_STATUT_ECHEC;

// The model is opened without blocking (a FIFO with no writer would wait for
// ever) and read only if it is a regular file, with the viewer's reader.
bool lit_modele(const char* nom) {
    char message[4352];
    const int fd = open(nom, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st = {};
    // The reader's own message when the file cannot be opened.
    const auto echec_ouverture = [nom](int erreur) {
        std::fprintf(stderr, "toupie-snap : %s : impossible d'ouvrir le fichier en lecture (%s)\n",
                     nom, std::strerror(erreur));
        return false;
    };
    if (fd < 0) return echec_ouverture(errno);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr,
                     "toupie-snap : %s : c'est %s, et non un fichier ordinaire : un modèle se "
                     "lit d'un fichier\n",
                     nom, toupie::nature_du_fichier(st.st_mode));
        close(fd);
        return false;
    }
    const int drapeaux = fcntl(fd, F_GETFL);
    if (drapeaux >= 0) fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "r");
    if (f == nullptr) {
        const int erreur = errno;
        close(fd);
        return echec_ouverture(erreur);
    }
    const bool ok = toupie::lireASC(f, nom, message, sizeof message) == toupie::Lecture::ok;
    std::fclose(f);
    if (!ok) {
        std::fprintf(stderr, "toupie-snap : %s\n", message);
        return false;
    }
    if (const char* manque = toupie::manque_a_l_objet()) { // an empty picture is no export
        std::fprintf(stderr, "toupie-snap : %s : %s, rien à dessiner\n", nom, manque);
        return false;
    }
    return true;
}

int exporte(const toupie::Options& o) {
    if (!lit_modele(o.modele)) return SNAP_STATUT_ECHEC;
    if (o.ajuste) toupie::snap_ajuste();
    toupie::prepare_image();
    std::string erreur;
    bool ok = true;
    std::size_t ecrites = 0; // the pictures written whole, before a failure
    switch (o.genre) {
    case toupie::Genre::png:
        // One file per angle, or all of them one after the other on "-".
        for (std::size_t k = 0; ok && k < o.angles.size(); ++k) {
            toupie::compose_image(o.angles[k]);
            ok = toupie::snap_ecrit_png(o.images[std::min(k, o.images.size() - 1)].c_str(),
                                        o.format, erreur);
            if (ok) ecrites = k + 1;
        }
        break;
    case toupie::Genre::gif:
        ok = toupie::snap_ecrit_gif(o.gif, o.format, o.angles, o.centiemes, erreur);
        break;
    case toupie::Genre::apng:
        ok = toupie::snap_ecrit_apng(o.apng, o.format, o.angles, erreur);
        break;
    case toupie::Genre::y4m:
        ok = toupie::snap_ecrit_y4m(o.y4m, o.format, o.angles, erreur);
        break;
    }
    if (!ok) {
        std::fprintf(stderr, "toupie-snap : %s\n", erreur.c_str());
        // The files of a series are replaced one by one: those written stand
        // beside the older files of the rest.
        if (o.images.size() > 1 && ecrites > 0) {
            std::fprintf(stderr,
                         "toupie-snap : série incomplète : %zu image%s sur %zu écrite%s, de « %s » "
                         "à « %s » ; « %s » et les suivantes n'ont pas été écrites\n",
                         ecrites, ecrites > 1 ? "s" : "", o.images.size(), ecrites > 1 ? "s" : "",
                         o.images.front().c_str(), o.images[ecrites - 1].c_str(),
                         o.images[ecrites].c_str());
        }
        return SNAP_STATUT_ECHEC;
    }
    if (!o.rythme_garde.empty()) std::fprintf(stderr, "toupie-snap : %s\n", o.rythme_garde.c_str());
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    toupie::Options o;
    int statut = toupie::lit_options(argc, argv, o);
    if (statut < 0) statut = exporte(o);
    toupie::libere_virtuel();
    return statut;
}
