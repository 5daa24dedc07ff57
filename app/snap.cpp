// toupie-snap: the frames of the viewer as pictures, for documentation, bug
// reports and golden tests. Same reader, same frame composition as the viewer.
#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
    "        toupie-snap --help | --version\n"
    "\n"
    "Lit le modèle FICHIER.asc comme le visualiseur et écrit ses images :\n"
    "  --out IMAGE.png  l'image à l'angle A, en PNG 320x200 à palette (les index de l'image)\n"
    "  --angle A        angle en degrés entiers, 0 par défaut, ramené entre 0 et 359\n"
    "  --gif TOUR.gif   un tour complet en GIF animé 320x240 qui boucle, au rythme de\n"
    "                   l'affichage (70,086 images par seconde, montrées à 50 par seconde)\n"
    "  --help           affiche cette aide\n"
    "  --version        affiche la version\n"
    "\n"
    "Une option peut aussi s'écrire --option=valeur ; après --, tout est un nom de fichier.\n"
    "L'image remplace le fichier existant seulement une fois complète.\n"
    "\n"
    "Statut de sortie : 0 si l'image est écrite, 1 si le modèle ou l'image est en échec,\n"
    "2 si les arguments sont invalides.\n";

// TOUPIE_VERSION must be a macro that expands to a string literal, since it is joined to its
// neighbours at compile time.
const char VERSION[] = "toupie-snap " TOUPIE_VERSION "\n";

// Long options only, apart from -h; their codes stay clear of the letters.
enum : int { OPTION_OUT = 256, OPTION_GIF, OPTION_ANGLE, OPTION_VERSION };

// With a null flag field, getopt_long returns the last field as its code, so --help and -h arrive
// as the same 'h'. The all-zero entry ends the table, for getopt_long and for nom_option alike.
const option OPTIONS[] = {
    {"out", required_argument, nullptr, OPTION_OUT},
    {"gif", required_argument, nullptr, OPTION_GIF},
    {"angle", required_argument, nullptr, OPTION_ANGLE},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

// A null pointer means the option was not given, which the checks in lit_options rely on. The
// strings belong to argv and are not copied; degres stays 0 unless --angle is accepted.
struct Options {
    const char* modele = nullptr;
    const char* png = nullptr;
    const char* gif = nullptr;
    const char* angle = nullptr;
    std::int16_t degres = 0;
};

// Text beyond 1023 bytes is cut, so a message quoting a very long file name loses its end instead
// of overrunning the buffer.
[[gnu::format(printf, 1, 2)]] std::string texte(const char* format, ...) {
    char tampon[1024];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(tampon, sizeof tampon, format, args);
    va_end(args);
    return tampon;
}

int usage(const std::string& message) {
    std::fprintf(stderr, "toupie-snap : %s\nEssayez « toupie-snap --help ».\n", message.c_str());
    return STATUT_USAGE;
}

// Turns a getopt code back into what the user typed: OPTION_OUT gives "--out", and 'h' gives
// "--help" because the table is searched first. The one-letter form serves only codes absent from
// the table.
std::string nom_option(int code) {
    for (const option& o : OPTIONS) {
        if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
    }
    return std::string("-") + static_cast<char>(code);
}

// A whole number of degrees, brought into 0..359 like the viewer's angle: an
// optional sign and digits, nothing before or after them.
bool lit_angle(const char* texte, std::int16_t& degres) {
    // The comparison adds 0 or 1, stepping over a single sign. The digit test that follows is
    // needed because strtol would itself skip leading blanks, and would return 0 for text without
    // digits.
    const char* chiffres = texte + (texte[0] == '-' || texte[0] == '+');
    if (chiffres[0] < '0' || chiffres[0] > '9') return false;
    errno = 0;
    char* fin = nullptr;
    const long v = std::strtol(texte, &fin, 10);
    // "12x" stops strtol at the x and is refused; a number too large for a long sets ERANGE, which
    // is why errno was cleared before the call.
    if (*fin != '\0' || errno == ERANGE) return false;
    // C++ remainders keep the sign of the dividend, hence the second step: -90 gives -90, then
    // 270; 725 gives 5, then 365, then 5. The reduction is done in long, before narrowing to 16
    // bits.
    degres = static_cast<std::int16_t>(((v % 360) + 360) % 360);
    return true;
}

bool extension_est(const char* chemin, const char* extension) {
    return strcasecmp(std::filesystem::path(chemin).extension().c_str(), extension) == 0;
}

// The same file once links are followed (a hard link to it as well).
bool meme_fichier(const char* a, const char* b) {
    // Both files must exist for a match, so an image that is yet to be created never counts as the
    // model.
    struct stat sa = {}, sb = {};
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The help and the version go to stdout; if they cannot be written, that is a failure.
int affiche(const char* contenu, const char* quoi) {
    std::fputs(contenu, stdout);
    // fputs may only fill the buffer, so a full disk can show up as late as this flush.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "toupie-snap : impossible d'écrire %s : %s\n", quoi,
                     std::strerror(errno));
        return STATUT_ECHEC;
    }
    return EXIT_SUCCESS;
}

// Returns -1 when the options are good, otherwise the exit status.
int lit_options(int argc, char** argv, Options& o) {
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return STATUT_USAGE;
    }
    // --help and --version, anywhere before --, win over any fault of the others.
    int demande = 0;
    std::string faute; // the first one
    const auto note = [&](std::string message) {
        if (faute.empty()) faute = std::move(message);
    };
    // getopt's own messages are silenced; faults are worded here instead. The ':' in the option
    // string makes a missing value come back as ':' rather than '?'.
    opterr = 0;
    // The file names in their order, before and after the options ("-" first in
    // the list: whatever POSIXLY_CORRECT says), and all that follows --.
    std::vector<const char*> fichiers;
    for (int c; (c = getopt_long(argc, argv, "-:h", OPTIONS, nullptr)) != -1;) {
        // Points at the field that takes optarg; it stays null for the cases that store no value,
        // which the test after the switch skips.
        const char** valeur = nullptr;
        switch (c) {
        case 1:
            fichiers.push_back(optarg);
            break;
        case 'h':
        case OPTION_VERSION:
            if (demande == 0) demande = c;
            break;
        case OPTION_OUT:
            valeur = &o.png;
            break;
        case OPTION_GIF:
            valeur = &o.gif;
            break;
        case OPTION_ANGLE:
            valeur = &o.angle;
            break;
        case ':':
            note(texte("%s demande une valeur", nom_option(optopt).c_str()));
            break;
        default: // '?': unknown, ambiguous, or a value given to an option that takes none
            // optopt tells the faults apart: a letter for an unknown short option, the option's
            // code for --help=x or --version=x, and 0 for an unknown or ambiguous long option,
            // whose text is then the argument just passed, at optind - 1.
            if (optopt != 0 && optopt != 'h' && optopt != OPTION_VERSION) {
                note(texte("option inconnue : -%c", optopt));
            } else if (optopt != 0) {
                note(texte("%s ne prend pas de valeur", nom_option(optopt).c_str()));
            } else {
                note(texte("option inconnue : %s", argv[optind - 1]));
            }
            break;
        }
        if (valeur == nullptr) continue;
        // The later value still replaces the earlier one, but the noted fault ends the run before
        // either is used.
        if (*valeur != nullptr) note(texte("%s est donné deux fois", nom_option(c).c_str()));
        *valeur = optarg;
    }
    // Decided only once the whole command line has been scanned, so a --help placed after a bad
    // option still gets its answer.
    if (demande == 'h') return affiche(USAGE, "l'aide");
    if (demande == OPTION_VERSION) return affiche(VERSION, "la version");
    if (!faute.empty()) return usage(faute);

    // The scan has already collected the names before --, so what remains from optind on is what
    // follows it; appending keeps the command line's order.
    fichiers.insert(fichiers.end(), argv + optind, argv + argc);
    if (fichiers.empty()) return usage("il manque le fichier modèle");
    o.modele = fichiers[0];
    if (fichiers.size() > 1) {
        return usage(texte("un seul fichier modèle à la fois (« %s » en trop)", fichiers[1]));
    }
    if (o.png != nullptr && o.gif != nullptr) return usage("--out et --gif ne vont pas ensemble");
    if (o.png == nullptr && o.gif == nullptr) {
        return usage("il faut --out IMAGE.png ou --gif TOUR.gif");
    }
    if (o.angle != nullptr && o.gif != nullptr) {
        return usage("--angle ne va qu'avec --out (le GIF fait le tour)");
    }
    if (o.angle != nullptr && !lit_angle(o.angle, o.degres)) {
        return usage(texte("angle invalide : « %s » (un nombre entier de degrés)", o.angle));
    }
    // Only the other format's extension is refused: --out accepts "vue.img" or a name with no
    // extension, but not "vue.GIF", as case is ignored.
    if (o.png != nullptr && extension_est(o.png, ".gif")) {
        return usage(texte("« %s » a l'extension d'un GIF, mais --out écrit un PNG", o.png));
    }
    if (o.gif != nullptr && extension_est(o.gif, ".png")) {
        return usage(texte("« %s » a l'extension d'un PNG, mais --gif écrit un GIF", o.gif));
    }
    // The checks above leave exactly one of the two set.
    const char* image = o.png != nullptr ? o.png : o.gif;
    if (meme_fichier(image, o.modele)) {
        return usage(texte("« %s » est le fichier modèle lui-même : il serait écrasé", image));
    }
    return -1;
}

// The model is read before any output is opened, so a model that cannot be read leaves an existing
// image untouched.
int exporte(const Options& o) {
    char message[512];
    if (toupie::lireASC(o.modele, message, sizeof message) != toupie::Lecture::ok) {
        std::fprintf(stderr, "toupie-snap : %s\n", message);
        return STATUT_ECHEC;
    }
    toupie::prepare_image();
    std::string erreur;
    bool ok;
    // A PNG stores the frame already in virtuel, so it must be composed first; the GIF writer
    // composes its own frames, one for each angle of the turn.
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
    // A negative status means the options are good and the work remains to be done; help, version
    // and faults already carry their exit status.
    if (statut < 0) statut = exporte(o);
    toupie::libere_virtuel();
    return statut;
}
