/*
 * Turns the command line into a filled Options, or into a message and an exit status. One table of
 * options feeds both getopt's own table and the help text. Reading goes in two stages: the getopt
 * loop only stores raw strings and notes the first fault, then the strings are converted and
 * checked once the kind of output is known. The picture names are settled last, because a numbered
 * series needs the final count of angles. Between these steps a negative return means "carry on",
 * and zero or more is the status to exit with.
 */
#include "snap/options.h"

#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>

#include "app/apropos.h"
#include "snap/sortie.h"

namespace toupie {

namespace {

// Long options only, apart from -h; their codes stay clear of the letters.
enum : int {
    // The codes that follow count up from here, past any value a char can hold, so none can be
    // mistaken for getopt's own returns: 1, ':' and '?'.
    OPTION_OUT = 256,
    OPTION_GIF,
    OPTION_APNG,
    OPTION_Y4M,
    OPTION_ANGLE,
    OPTION_ANGLES,
    OPTION_SCALE,
    OPTION_SIZE,
    OPTION_ASPECT,
    OPTION_FPS,
    OPTION_FIT,
    OPTION_TRANSPARENT,
    OPTION_VERSION
};

// Every option once: getopt's table, the help's lines and the manual's entries
// (checked by the tests) come from here.
const OptionSnap OPTIONS_SNAP[] = {
    {"out", "IMAGE.png", 0, OPTION_OUT,
     "l'image à l'angle A, en PNG à palette (les index de l'image) ;\n"
     "avec --angles, une image par angle : IMAGE-000.png, IMAGE-001.png...\n"
     "(sur « - », les PNG l'un après l'autre, pour ffmpeg -f image2pipe)"},
    {"gif", "TOUR.gif", 0, OPTION_GIF,
     "un GIF animé qui boucle : un tour complet au rythme de l'affichage\n"
     "(70,086 images par seconde, montrées à 50 par seconde), ou les angles\n"
     "de --angles"},
    {"apng", "TOUR.png", 0, OPTION_APNG,
     "un PNG animé qui boucle, sans perte : un tour complet (360 images) ou\n"
     "les angles de --angles, au vrai rythme de l'affichage (délais de 14 et\n"
     "15 ms en alternance)"},
    {"y4m", "VIDEO.y4m", 0, OPTION_Y4M,
     "une vidéo YUV4MPEG2 (4:2:0) pour ffmpeg, mpv ou x264 : un tour complet\n"
     "(360 images) ou les angles de --angles, à 70,086 images par seconde,\n"
     "en 320x200 montré en 4:3 (pixels de 5:6)"},
    {"angle", "A", 0, OPTION_ANGLE, "angle en degrés entiers, 0 par défaut, ramené entre 0 et 359"},
    {"angles", "DEBUT:FIN[:PAS]", 0, OPTION_ANGLES,
     "les angles de DEBUT à FIN compris, de PAS en PAS (1 par défaut, -1\n"
     "si FIN est avant DEBUT), en degrés entiers ; 3600 images au plus"},
    {"fps", "N", 0, OPTION_FPS,
     "les images par seconde du GIF, de 1 à 50 (50 par défaut) : le délai\n"
     "d'une image de GIF est en centièmes, 100/N arrondi ; quand il ne\n"
     "tombe pas juste, le rythme gardé est dit"},
    {"scale", "N", 0, OPTION_SCALE,
     "chaque pixel en un carré de N x N pixels (le plus proche), de 1 à 8"},
    {"size", "LxH", 0, OPTION_SIZE,
     "l'image en L x H pixels (de 1 à 8192) : la forme de --aspect aussi\n"
     "grande qu'elle y tient, au pixel le plus proche, centrée sur la couleur\n"
     "de la bordure ; exacte quand chaque pixel y prend un nombre entier de\n"
     "pixels (1600x1200 en 4:3 ; 640x400 ou 1920x1200 en 16:10)"},
    {"aspect", "F", 0, OPTION_ASPECT,
     "4:3 (la forme de l'écran ; par défaut pour le GIF et le PNG animé) ou\n"
     "16:10 (les pixels de l'image ; par défaut pour le PNG et la vidéo, qui\n"
     "disent que leurs pixels se montrent en 5:6)"},
    {"fit", nullptr, 0, OPTION_FIT,
     "le modèle centré et mis à la taille de l'image, quelle que soit la\n"
     "sienne (le visualiseur le montre à sa propre taille)"},
    {"transparent", nullptr, 0, OPTION_TRANSPARENT,
     "la bordure de l'image (sa couleur 0) transparente, en PNG et en GIF"},
    {"help", nullptr, 'h', 'h', "affiche cette aide"},
    {"version", nullptr, 0, OPTION_VERSION, "affiche la version"},
};

// Each option gives a head ("  --fit", say) and an explanation that starts at COLONNE. The prose
// before and after the list is fixed text and has to be kept in step by hand when an option
// changes.
std::string usage_complet() {
    std::string u =
        "Usage : toupie-snap FICHIER.asc [--angle A] --out IMAGE.png\n"
        "        toupie-snap FICHIER.asc --angles DEBUT:FIN[:PAS] --out IMAGE.png\n"
        "        toupie-snap FICHIER.asc [--angles DEBUT:FIN[:PAS]] [--fps N] --gif TOUR.gif\n"
        "        toupie-snap FICHIER.asc [--angles DEBUT:FIN[:PAS]] --apng TOUR.png\n"
        "        toupie-snap FICHIER.asc [--angles DEBUT:FIN[:PAS]] --y4m VIDEO.y4m\n"
        "        toupie-snap --help | --version\n"
        "Avec chacune : [--scale N | --size LxH] [--aspect F] [--fit] [--transparent].\n"
        "\n"
        "Lit le modèle FICHIER.asc comme le visualiseur et écrit ses images :\n";
    constexpr std::size_t COLONNE = 19; // of the explanations
    for (const OptionSnap& o : OPTIONS_SNAP) {
        std::string tete = o.court != 0 ? std::string("  -") + static_cast<char>(o.court) + ", --"
                                        : std::string("  --");
        tete += o.nom;
        if (o.valeur != nullptr) tete += std::string(" ") + o.valeur;
        // At least two spaces must separate head and explanation. "  --out IMAGE.png" is 17
        // characters and gets 2 spaces up to column 19; "  --angles DEBUT:FIN[:PAS]" is 27, so its
        // explanation starts on the next line.
        if (tete.size() + 1 >= COLONNE) {
            tete += "\n";
            tete += std::string(COLONNE, ' ');
        } else {
            tete += std::string(COLONNE - tete.size(), ' ');
        }
        u += tete;
        // Copied character by character so that every line break inside the explanation is
        // followed by the indent. An explanation must therefore not end in a newline, or a line of
        // bare spaces would follow it.
        for (const char* c = o.aide; *c != '\0'; ++c) {
            u += *c;
            if (*c == '\n') u += std::string(COLONNE, ' ');
        }
        u += '\n';
    }
    u += "\n"
         "Le nom « - » écrit sur la sortie standard, qui ne doit pas être un terminal.\n"
         "Une option peut aussi s'écrire --option=valeur ; après --, tout est un nom de fichier.\n"
         "L'image remplace le fichier existant seulement une fois complète.\n"
         "Sans --fit, le modèle est à sa taille, comme le visualiseur le montre : des\n"
         "points à moins de 37 unités de son origine tiennent dans la hauteur de l'image.\n"
         "\n"
         "Exemples :\n"
         "  toupie-snap teapot.asc --angle 30 --scale 2 --aspect 4:3 --out teapot.png\n"
         "  toupie-snap torus.asc --angles 0:359:5 --out images/torus.png\n"
         "  toupie-snap cube.asc --angles 0:89 --fps 25 --transparent --gif - > cube.gif\n"
         "  toupie-snap teapot.asc --y4m - | ffmpeg -i - teapot.mp4\n"
         "  toupie-snap teapot.asc --size 1920x1080 --y4m - | ffmpeg -i - teapot.mp4\n"
         "  toupie-snap teapot.asc --y4m - | mpv -\n"
         "  toupie-snap teapot.asc --angles 0:359 --out - |\n"
         "      ffmpeg -f image2pipe -framerate 70.086 -i - teapot.mkv\n"
         "  toupie-snap mon.asc --fit --size 800x600 --apng mon.png\n"
         "\n"
         "Statut de sortie : 0 si l'image est écrite, 1 si le modèle ou l'image est en échec,\n"
         "2 si les arguments sont invalides.\n"
         "\n" TOUPIE_ANOMALIES;
    return u;
}

const char VERSION[] = "toupie-snap " TOUPIE_VERSION "\n" TOUPIE_DROITS;

// getopt's table, from the list above.
std::vector<option> table_getopt() {
    std::vector<option> t;
    // The null flag pointer makes getopt_long return the option's code instead of storing it
    // somewhere. The names are borrowed from OPTIONS_SNAP, not copied.
    for (const OptionSnap& o : OPTIONS_SNAP)
        t.push_back(
            {o.nom, o.valeur != nullptr ? required_argument : no_argument, nullptr, o.code});
    // The all-zero entry is how getopt_long finds the end of the table.
    t.push_back({nullptr, 0, nullptr, 0});
    return t;
}
// Built from OPTIONS_SNAP, which must stay defined above it in this file.
const std::vector<option> OPTIONS = table_getopt();

// Where the value of each option that takes one goes.
struct Champ {
    // Pairs an option's code with the member of Options that receives its raw text.
    int code;
    // Versions of the formatter lay a pointer to member out differently.
    // clang-format off
    const char* Options::* valeur;
    // clang-format on
};
// An option that takes a value needs a line here as well as in OPTIONS_SNAP. Without it, its code
// goes on to the switch of lit_options and ends as a fault.
constexpr Champ CHAMPS[] = {
    {OPTION_OUT, &Options::png},       {OPTION_GIF, &Options::gif},
    {OPTION_APNG, &Options::apng},     {OPTION_Y4M, &Options::y4m},
    {OPTION_ANGLE, &Options::angle},   {OPTION_ANGLES, &Options::serie},
    {OPTION_SCALE, &Options::echelle}, {OPTION_SIZE, &Options::taille},
    {OPTION_ASPECT, &Options::forme},  {OPTION_FPS, &Options::rythme},
};

// Gives the address of the member inside o, so that the caller can both see whether it was already
// set and set it. Null means that the code carries no value to store, which leaves it to the
// caller's switch.
const char** valeur_de(Options& o, int code) {
    for (const Champ& c : CHAMPS) {
        if (c.code == code) return &(o.*c.valeur);
    }
    return nullptr;
}

// printf into a string. The result is cut at 1023 bytes, so a very long file name shortens the
// message instead of overrunning the buffer. The attribute lets the compiler check the arguments
// against the format.
[[gnu::format(printf, 1, 2)]] std::string texte(const char* format, ...) {
    char tampon[1024];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(tampon, sizeof tampon, format, args);
    va_end(args);
    return tampon;
}

// Returns the status so that a check can report and leave in one statement: return usage(...).
int usage(const std::string& message) {
    std::fprintf(stderr, "toupie-snap : %s\nEssayez « toupie-snap --help ».\n", message.c_str());
    return SNAP_STATUT_USAGE;
}

const option* option_de(int code) {
    for (const option& o : OPTIONS) {
        // The closing entry has a null name and a code of 0; testing the name keeps it from being
        // returned for code 0.
        if (o.name != nullptr && o.val == code) return &o;
    }
    return nullptr;
}

// The long name when the table knows the code, so 'h' gives "--help"; otherwise the code is taken
// as a letter and shown as "-x".
std::string nom_option(int code) {
    const option* o = option_de(code);
    return o != nullptr ? std::string("--") + o->name : std::string("-") + static_cast<char>(code);
}

// A whole number: an optional sign and digits, nothing before or after them.
bool lit_entier(const char* texte, long& v) {
    // Steps over one sign at most. Requiring a digit right after it refuses what strtol would let
    // through: leading spaces, and an empty string, which strtol reads as 0.
    const char* chiffres = texte + (texte[0] == '-' || texte[0] == '+');
    if (chiffres[0] < '0' || chiffres[0] > '9') return false;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like an overflow.
    errno = 0;
    char* fin = nullptr;
    v = std::strtol(texte, &fin, 10);
    // In "12a" the reading stops at the 'a' and the text is refused. v may have been written even
    // when the answer is false, so callers use it only after true.
    return *fin == '\0' && errno != ERANGE;
}

// The remainder of a negative number is negative in C++, hence the second step: -30 gives -30,
// then 330, while 725 gives 5 and 360 gives 0.
std::int16_t ramene(long degres) {
    return static_cast<std::int16_t>(((degres % 360) + 360) % 360);
}

// DEBUT:FIN[:PAS], whole degrees, the step leading from the first to the last.
bool lit_serie(const char* serie, std::vector<std::int16_t>& angles, std::string& pourquoi) {
    // Bounding each number keeps the subtraction, the count and the products below far from
    // overflow, even where long has 32 bits.
    constexpr long BORNE = 1'000'000;
    long valeurs[3] = {0, 0, 0};
    int n = 0;
    std::string reste = serie;
    for (;;) {
        const std::size_t deux_points = reste.find(':');
        const std::string morceau = reste.substr(0, deux_points);
        // The test of n comes first: it refuses a fourth piece before valeurs[3] could be touched.
        // An empty piece, as in "0:" or "0::5", is refused by lit_entier.
        if (n == 3 || !lit_entier(morceau.c_str(), valeurs[n]) || valeurs[n] < -BORNE ||
            valeurs[n] > BORNE) {
            pourquoi = "DEBUT:FIN ou DEBUT:FIN:PAS, en degrés entiers";
            return false;
        }
        ++n;
        if (deux_points == std::string::npos) break;
        reste.erase(0, deux_points + 1);
    }
    if (n < 2) {
        pourquoi = "DEBUT:FIN ou DEBUT:FIN:PAS, en degrés entiers";
        return false;
    }
    const long debut = valeurs[0], fin = valeurs[1];
    const long pas = n == 3 ? valeurs[2] : (fin >= debut ? 1 : -1);
    // When both ends are equal, any step but 0 is accepted and gives a single image. The test for
    // 0 also protects the division below.
    if (pas == 0 || (fin != debut && (fin > debut) != (pas > 0))) { // a step the other way
        pourquoi = "le pas doit mener de DEBUT à FIN";
        return false;
    }
    // The division drops the remainder, so the series stops at or before FIN. 0:359:5 gives 359 /
    // 5 + 1 = 72 images, the last at 355; 90:0:-30 gives 4, at 90, 60, 30 and 0.
    const long nombre = (fin - debut) / pas + 1;
    if (nombre > SNAP_IMAGES_MAX) {
        pourquoi = texte("%ld images, %d au plus", nombre, SNAP_IMAGES_MAX);
        return false;
    }
    // The angles are brought into 0 to 359 only here, after counting, so a series such as 350:370
    // runs through 0 without a break.
    for (long k = 0; k < nombre; ++k)
        angles.push_back(ramene(debut + k * pas));
    return true;
}

// Extensions of picture formats, and the format each names.
struct Extension {
    const char* extension;
    // Compared as text with the names in verifie_images, so the spelling must be the same in both
    // places.
    const char* format;
};
constexpr Extension EXTENSIONS[] = {
    {".png", "PNG"},        {".gif", "GIF"},       {".jpg", "JPEG"},    {".jpeg", "JPEG"},
    {".jpe", "JPEG"},       {".jfif", "JPEG"},     {".webp", "WebP"},   {".avif", "AVIF"},
    {".heic", "HEIF"},      {".heif", "HEIF"},     {".jxl", "JPEG XL"}, {".jp2", "JPEG 2000"},
    {".bmp", "BMP"},        {".tif", "TIFF"},      {".tiff", "TIFF"},   {".svg", "SVG"},
    {".ico", "ICO"},        {".tga", "TGA"},       {".pcx", "PCX"},     {".ppm", "PNM"},
    {".pgm", "PNM"},        {".pbm", "PNM"},       {".pnm", "PNM"},     {".xpm", "XPM"},
    {".xbm", "XBM"},        {".qoi", "QOI"},       {".mng", "MNG"},     {".pdf", "PDF"},
    {".eps", "PostScript"}, {".ps", "PostScript"}, {".apng", "PNG"},    {".y4m", "YUV4MPEG2"},
    {".mp4", "MP4"},        {".mkv", "Matroska"},  {".webm", "WebM"},   {".avi", "AVI"},
    {".mov", "QuickTime"},
};

// Looks at what follows the last dot, in either case of letters. Null for a name with no extension
// or one that is not in the list, which verifie_images lets pass.
const char* format_de(const char* chemin) {
    const std::string extension = std::filesystem::path(chemin).extension().string();
    for (const Extension& e : EXTENSIONS) {
        if (strcasecmp(extension.c_str(), e.extension) == 0) return e.format;
    }
    return nullptr;
}

// The same file once links are followed (a hard link to it as well).
bool meme_fichier(const char* a, const char* b) {
    struct stat sa = {}, sb = {};
    // A picture that does not exist yet makes stat fail and so counts as a different file. Device
    // and inode are needed together, since inode numbers repeat from one file system to another.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The help and the version go to stdout; if they cannot be written, that is a failure.
int affiche(const char* contenu, const char* quoi) {
    std::fputs(contenu, stdout);
    // The flush pushes buffered text out now, so that a full disk or a closed output shows up here
    // and not after the status is chosen. ferror catches a write that had already failed in fputs.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "toupie-snap : impossible d'écrire %s : %s\n", quoi,
                     std::strerror(errno));
        return SNAP_STATUT_ECHEC;
    }
    return EXIT_SUCCESS;
}

// LxH, each from 1 to SNAP_TAILLE_MAX.
bool lit_taille(const char* t, int& largeur, int& hauteur) {
    const char* x = std::strchr(t, 'x');
    if (x == nullptr) return false;
    const std::string l(t, x);
    long vl = 0, vh = 0;
    // lit_entier allows a sign, so signs are turned away here. The first 'x' does the splitting:
    // "800x" leaves an empty height and "800x600x2" leaves "600x2", both refused.
    if (l.empty() || l[0] == '+' || l[0] == '-' || x[1] == '+' || x[1] == '-' ||
        !lit_entier(l.c_str(), vl) || !lit_entier(x + 1, vh))
        return false;
    if (vl < 1 || vl > SNAP_TAILLE_MAX || vh < 1 || vh > SNAP_TAILLE_MAX) return false;
    // The two sizes are written only once both are valid, so a refused text leaves the caller's
    // values alone.
    largeur = static_cast<int>(vl);
    hauteur = static_cast<int>(vh);
    return true;
}

// The values of the options, once it is known which go together.
int lit_valeurs(Options& o) {
    // Needs o.genre already set. Options that do not go together are refused first, so the user
    // hears of the conflict before any complaint about a value.
    const bool png = o.genre == Genre::png;
    const bool gif = o.genre == Genre::gif;
    if (o.angle != nullptr && !png)
        return usage("--angle ne va qu'avec --out (les animations font le tour)");
    if (o.angle != nullptr && o.serie != nullptr)
        return usage("--angle et --angles ne vont pas ensemble");
    if (o.rythme != nullptr && !gif) return usage("--fps ne va qu'avec --gif");
    if (o.echelle != nullptr && o.taille != nullptr)
        return usage("--scale et --size ne vont pas ensemble");
    if (o.genre == Genre::y4m && o.format.transparent)
        return usage("--transparent ne va pas avec --y4m : une vidéo YUV n'a pas de transparence");
    long v = 0;
    // One angle, a series, or the default of the kind of output: angle 0 for a PNG, the 360
    // degrees for the animated PNG and the video. A GIF is left empty here, since its default
    // depends on the delay between images.
    if (o.angle != nullptr) {
        if (!lit_entier(o.angle, v))
            return usage(texte("angle invalide : « %s » (un nombre entier de degrés)", o.angle));
        o.angles = {ramene(v)};
    } else if (o.serie != nullptr) {
        std::string pourquoi;
        if (!lit_serie(o.serie, o.angles, pourquoi))
            return usage(texte("angles invalides : « %s » (%s)", o.serie, pourquoi.c_str()));
    } else if (png) {
        o.angles = {0};
    } else if (!gif) {
        for (std::int16_t a = 0; a < 360; ++a) // one turn, one degree a retrace
            o.angles.push_back(a);
    } // a GIF's whole turn once its pace is known, below
    if (o.echelle != nullptr) {
        if (!lit_entier(o.echelle, v) || v < 1 || v > SNAP_ECHELLE_MAX)
            return usage(texte("échelle invalide : « %s » (un nombre entier de 1 à %d)", o.echelle,
                               SNAP_ECHELLE_MAX));
        o.format.echelle = static_cast<int>(v);
    }
    if (o.taille != nullptr) {
        if (!lit_taille(o.taille, o.format.largeur, o.format.hauteur))
            return usage(texte("taille invalide : « %s » (LxH, de 1 à %d pixels chacun, comme "
                               "1920x1080)",
                               o.taille, SNAP_TAILLE_MAX));
        // 4:2:0 stores one colour sample for each block of 2 x 2 pixels, so an odd side would
        // leave half a block.
        if (o.genre == Genre::y4m && (o.format.largeur % 2 != 0 || o.format.hauteur % 2 != 0))
            return usage(texte("taille invalide pour --y4m : « %s » (une vidéo 4:2:0 a une "
                               "largeur et une hauteur paires)",
                               o.taille));
    }
    // The default for each kind of output; --aspect, read next, overrides it either way.
    o.format.quatre_tiers = gif || o.genre == Genre::apng;
    if (o.forme != nullptr) {
        if (std::strcmp(o.forme, "4:3") != 0 && std::strcmp(o.forme, "16:10") != 0)
            return usage(texte("forme invalide : « %s » (4:3 ou 16:10)", o.forme));
        o.format.quatre_tiers = std::strcmp(o.forme, "4:3") == 0;
    }
    if (o.rythme != nullptr) {
        if (!lit_entier(o.rythme, v) || v < 1 || v > SNAP_RYTHME_MAX)
            return usage(texte("rythme invalide : « %s » (un nombre entier d'images par "
                               "seconde, de 1 à %d)",
                               o.rythme, SNAP_RYTHME_MAX));
        // Adding half the divisor rounds to the nearest hundredth, halves upwards: 30 gives 230 /
        // 60 = 3, 40 gives 240 / 80 = 3 (from 2.5), and 50 gives 250 / 100 = 2.
        o.centiemes = static_cast<int>((200 + v) / (2 * v)); // 100 / v, rounded
        // Only a rate that divides 100 exactly is kept as asked. For 30 the delay is 3 and 3 x 30
        // = 90, so the user is told the real rate.
        if (o.centiemes * v != 100) {
            // The real rate in hundredths of an image per second, rounded: a delay of 3 gives
            // (6666 + 1) / 2 = 3333, shown as 33,33. The sentence is only stored here; exporte
            // prints it once the file is written.
            const int centiemes_d_image = (20000 / o.centiemes + 1) / 2;
            o.rythme_garde =
                texte("le GIF montre %d,%02d images par seconde et non %ld : le "
                      "délai d'une image de GIF se compte en centièmes de "
                      "seconde (%d/100 s)",
                      centiemes_d_image / 100, centiemes_d_image % 100, v, o.centiemes);
        }
    }
    // Empty only for a GIF without --angles, since a valid series holds at least one angle. This
    // must come after --fps is read, because the number of samples in a turn depends on the delay.
    if (o.angles.empty()) o.angles = snap_tour_gif(o.centiemes);
    return -1;
}

// The names of the pictures, checked before anything is read or written.
int verifie_images(Options& o) {
    // Needs o.genre, o.image, o.modele and the final o.angles. Fills o.images, which exporte goes
    // through for PNG files.
    const bool png = o.genre == Genre::png;
    const char* image = o.image;
    const bool standard = std::strcmp(image, SNAP_SORTIE_STANDARD) == 0;
    if (standard && isatty(STDOUT_FILENO) == 1)
        return usage("la sortie standard est un terminal, où une image n'a pas sa place : "
                     "redirigez-la vers un fichier ou un tube");
    // Standard output has no name to judge. For a file, only an extension known to belong to
    // another format is refused: "tour.gif" with --apng is an error, "tour" or "tour.dat" is not.
    const char* format = standard ? nullptr : format_de(image);
    // This array and the next are indexed by o.genre, so their order must follow the values of
    // Genre.
    const char* attendus[] = {"PNG", "GIF", "PNG", "YUV4MPEG2"};
    const char* options[] = {"--out", "--gif", "--apng", "--y4m"};
    const char* attendu = attendus[static_cast<int>(o.genre)];
    if (format != nullptr && std::strcmp(format, attendu) != 0) {
        return usage(texte("« %s » a l'extension d'un %s, mais %s écrit un %s", image, format,
                           options[static_cast<int>(o.genre)], attendu));
    }
    // The presence of --angles decides, not the count: 5:5 has one angle and still gives a name
    // ending in -000.
    if (png && o.serie != nullptr && !standard) {
        for (std::size_t k = 0; k < o.angles.size(); ++k)
            o.images.push_back(nom_numerote(o.png, k, o.angles.size()));
    } else {
        // A single name, even for several angles: exporte reuses the last name in the list for
        // each further angle, which puts the PNG files one after the other on the output.
        o.images = {image}; // on "-", a series is a stream of PNG files
    }
    if (standard) return -1;
    // Each numbered name is compared too, since any one of them could be a link to the model.
    for (const std::string& nom : o.images) {
        if (meme_fichier(nom.c_str(), o.modele)) {
            return usage(
                texte("« %s » est le fichier modèle lui-même : il serait écrasé", nom.c_str()));
        }
    }
    return -1;
}

} // namespace

// A copy of the table for callers outside, as the table itself is visible only in this file.
std::vector<OptionSnap> options_snap() {
    return {std::begin(OPTIONS_SNAP), std::end(OPTIONS_SNAP)};
}

std::string nom_numerote(const std::string& nom, std::size_t k, std::size_t nombre) {
    int chiffres = 3;
    // Widens the number so that every name of the series has the same length and sorts in order.
    // 1000 images end at 999 and keep 3 digits; 1001 end at 1000 and take 4. Testing nombre first
    // keeps 0 - 1 from wrapping round to a huge value.
    for (std::size_t dernier = nombre > 0 ? nombre - 1 : 0; dernier >= 1000; dernier /= 10)
        ++chiffres;
    std::filesystem::path p = nom;
    const std::string extension = p.extension().string();
    // Only the last component changes, the folder stays: "images/torus.png" with k = 5 becomes
    // "images/torus-005.png". A name without extension just gets the number at its end.
    p.replace_filename(p.stem().string() + texte("-%0*zu", chiffres, k) + extension);
    return p.string();
}

// Returns -1 when o is ready for the export, otherwise the status to exit with, any message being
// already printed. The strings stored in o point into argv and are not copied.
int lit_options(int argc, char** argv, Options& o) {
    if (argc < 2) {
        std::fputs(usage_complet().c_str(), stderr);
        return SNAP_STATUT_USAGE;
    }
    // --help and --version, anywhere before --, win over any fault of the others.
    int demande = 0;
    std::string faute; // the first one
    // Keeps the first fault and lets the loop go on, so that a --help further along is still seen.
    const auto note = [&](std::string message) {
        if (faute.empty()) faute = std::move(message);
    };
    // Silences getopt's own messages, which are replaced by those noted below.
    opterr = 0;
    // The file names in their order, before and after the options ("-" first in
    // the list: whatever POSIXLY_CORRECT says), and all that follows --.
    std::vector<const char*> fichiers;
    // In "-:h" the dash makes getopt hand over each file name in its place, as code 1, and the
    // colon makes a missing value come back as ':' instead of '?'.
    for (int c; (c = getopt_long(argc, argv, "-:h", OPTIONS.data(), nullptr)) != -1;) {
        if (const char** valeur = valeur_de(o, c)) {
            // Raw values start out null, so a value already there means a repeated option. It is a
            // fault even if both values are the same.
            if (*valeur != nullptr) note(texte("%s est donné deux fois", nom_option(c).c_str()));
            *valeur = optarg;
            continue;
        }
        switch (c) {
        case 1:
            fichiers.push_back(optarg);
            break;
        case 'h':
        case OPTION_VERSION:
            if (demande == 0) demande = c;
            break;
        case OPTION_TRANSPARENT:
            o.format.transparent = true;
            break;
        case OPTION_FIT:
            o.ajuste = true;
            break;
        case ':':
            note(texte("%s demande une valeur", nom_option(optopt).c_str()));
            break;
        default: { // '?': unknown, ambiguous, or a value given to an option that takes none
            // For a value given to an option that takes none, as in --fit=3, getopt leaves that
            // option's code in optopt. For an unknown long option it leaves 0.
            const option* connue = optopt != 0 ? option_de(optopt) : nullptr;
            if (connue != nullptr && connue->has_arg == no_argument) {
                note(texte("%s ne prend pas de valeur", nom_option(optopt).c_str()));
            } else if (optopt != 0) {
                note(texte("option inconnue : -%c", optopt));
            } else {
                // getopt has already moved past the unknown long option, so the word to quote is
                // the one before optind.
                note(texte("option inconnue : %s", argv[optind - 1]));
            }
            break;
        }
        }
    }
    // Help and version come before the noted fault and before any check on file names, so they
    // work on an otherwise wrong command line.
    if (demande == 'h') return affiche(usage_complet().c_str(), "l'aide");
    if (demande == OPTION_VERSION) return affiche(VERSION, "la version");
    if (!faute.empty()) return usage(faute);

    // After the loop, optind is at the first word behind "--", or at argc when there is none, in
    // which case nothing is added.
    fichiers.insert(fichiers.end(), argv + optind, argv + argc);
    if (fichiers.empty()) return usage("il manque le fichier modèle");
    o.modele = fichiers[0];
    if (fichiers.size() > 1) {
        return usage(texte("un seul fichier modèle à la fois (« %s » en trop)", fichiers[1]));
    }
    // Listed in the order of Genre, as the index found below is cast to it; noms must match as
    // well.
    const char* donnees[] = {o.png, o.gif, o.apng, o.y4m};
    const char* noms[] = {"--out", "--gif", "--apng", "--y4m"};
    int premiere = -1;
    // Exactly one output must be given. The first one found is remembered so that the message can
    // name both: --gif with --y4m stops at k = 3 with premiere at 1.
    for (int k = 0; k < 4; ++k) {
        if (donnees[k] == nullptr) continue;
        if (premiere >= 0)
            return usage(texte("%s et %s ne vont pas ensemble", noms[premiere], noms[k]));
        premiere = k;
    }
    if (premiere < 0)
        return usage("il faut --out IMAGE.png, --gif TOUR.gif, --apng TOUR.png ou --y4m -");
    o.genre = static_cast<Genre>(premiere);
    o.image = donnees[premiere];
    // The order matters: lit_valeurs settles the angles, and verifie_images makes one name for
    // each of them.
    const int statut = lit_valeurs(o);
    return statut >= 0 ? statut : verifie_images(o);
}

} // namespace toupie
