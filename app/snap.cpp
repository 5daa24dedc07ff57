// toupie-snap: the frames of the viewer as pictures, for documentation, bug
// reports and golden tests. Same reader, same frame composition as the viewer.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/image.h"
#include "app/snap_image.h"
#include "model/asc.h"
#include "render/tampon.h"

namespace {

constexpr int STATUT_USAGE = 2;
constexpr int STATUT_ECHEC = 1;

const char USAGE[] =
    "Usage : toupie-snap FICHIER.asc [--angle A] --out IMAGE.png\n"
    "        toupie-snap FICHIER.asc --gif TOUR.gif\n"
    "        toupie-snap --help\n"
    "\n"
    "Lit le modèle FICHIER.asc comme le visualiseur et écrit ses images :\n"
    "  --out IMAGE.png  l'image à l'angle A, en PNG 320x200 à palette (les index de l'image)\n"
    "  --angle A        angle en degrés entiers, 0 par défaut, ramené entre 0 et 359\n"
    "  --gif TOUR.gif   un tour complet en GIF animé 320x240 qui boucle, au rythme de\n"
    "                   l'affichage (70,086 images par seconde, montrées à 50 par seconde)\n"
    "  --help           affiche cette aide\n"
    "\n"
    "Une option peut aussi s'écrire --option=valeur ; après --, tout est un nom de fichier.\n"
    "\n"
    "Statut de sortie : 0 si l'image est écrite, 1 si le modèle ou l'image est en échec,\n"
    "2 si les arguments sont invalides.\n";

struct Options {
    const char* modele = nullptr;
    const char* png = nullptr;
    const char* gif = nullptr;
    const char* angle = nullptr;
    std::int16_t degres = 0;
};

int usage(const char* format, const char* valeur = "") {
    std::fputs("toupie-snap : ", stderr);
    std::fprintf(stderr, format, valeur);
    std::fputs("\nEssayez « toupie-snap --help ».\n", stderr);
    return STATUT_USAGE;
}

// Any whole number of degrees, brought into 0..359 like the viewer's angle.
bool lit_angle(const char* texte, std::int16_t& degres) {
    errno = 0;
    char* fin = nullptr;
    const long v = std::strtol(texte, &fin, 10);
    if (fin == texte || *fin != '\0' || errno == ERANGE) return false;
    degres = static_cast<std::int16_t>(((v % 360) + 360) % 360);
    return true;
}

// The help goes to stdout; if it cannot be written, that is a failure.
int aide() {
    std::fputs(USAGE, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "toupie-snap : impossible d'écrire l'aide : %s\n", std::strerror(errno));
        return STATUT_ECHEC;
    }
    return EXIT_SUCCESS;
}

// Returns -1 when the options are good, otherwise the exit status.
int lit_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return aide();
    }
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return STATUT_USAGE;
    }
    bool options = true; // until --
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {
            options = false;
            continue;
        }
        // --option=valeur is --option valeur.
        std::string nom = a;
        const char* valeur = nullptr;
        if (options && nom.rfind("--", 0) == 0 && nom.find('=') != std::string::npos) {
            valeur = a + nom.find('=') + 1;
            nom.resize(nom.find('='));
        }
        const char** cible = nullptr;
        if (options && nom == "--out") cible = &o.png;
        else if (options && nom == "--gif") cible = &o.gif;
        else if (options && nom == "--angle") cible = &o.angle;
        if (cible != nullptr) {
            if (*cible != nullptr) return usage("%s est donné deux fois", nom.c_str());
            if (valeur == nullptr && i + 1 >= argc) return usage("%s demande une valeur", a);
            *cible = valeur != nullptr ? valeur : argv[++i];
        } else if (options && a[0] == '-' && a[1] != '\0') {
            return usage("option inconnue : %s", a);
        } else if (o.modele != nullptr) {
            return usage("un seul fichier modèle à la fois (« %s » en trop)", a);
        } else {
            o.modele = a;
        }
    }
    if (o.modele == nullptr) return usage("il manque le fichier modèle%s");
    if (o.png != nullptr && o.gif != nullptr) return usage("--out et --gif ne vont pas ensemble%s");
    if (o.png == nullptr && o.gif == nullptr) return usage("il faut --out IMAGE.png ou --gif TOUR.gif%s");
    if (o.angle != nullptr && o.gif != nullptr) return usage("--angle ne va qu'avec --out (le GIF fait le tour)%s");
    if (o.angle != nullptr && !lit_angle(o.angle, o.degres)) {
        return usage("angle invalide : « %s » (un nombre entier de degrés)", o.angle);
    }
    return -1;
}

int exporte(const Options& o) {
    char message[512];
    if (toupie::lireASC(o.modele, message, sizeof message) != toupie::Lecture::ok) {
        std::fprintf(stderr, "toupie-snap : %s\n", message);
        return STATUT_ECHEC;
    }
    toupie::snap_prepare();
    std::string erreur;
    bool ok;
    if (o.png != nullptr) {
        toupie::compose_image(o.degres);
        ok = toupie::snap_ecrit_png(o.png, erreur);
    } else {
        ok = toupie::snap_ecrit_gif(o.gif, erreur);
    }
    if (!ok) {
        std::fprintf(stderr, "toupie-snap : %s\n", erreur.c_str());
        return STATUT_ECHEC;
    }
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    int statut = lit_options(argc, argv, o);
    if (statut < 0) statut = exporte(o);
    toupie::libere_virtuel();
    return statut;
}
