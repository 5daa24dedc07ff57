#include "model/asc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <locale.h>
#include <stdlib.h> // strtof_l

#include "model/objet.h"

namespace toupie {

std::int64_t longueur_max_fichier = LONGUEUR_MAX_FICHIER;

namespace {

constexpr int LONGUEUR_MORCEAU = 99; // characters of one line piece, at most
constexpr int TAILLE_TEMP = 50;      // a face value text, NUL included

// The reading state of one file, as text mode sees it.
struct Flux {
    std::FILE* fichier;
    bool fini;          // end of file, Ctrl-Z or read error met
    bool erreur;        // the last read failed
    int cause;          // errno of that failure
    bool trop_long;     // more than longueur_max_fichier bytes
    std::int64_t lus;   // bytes read, carriage returns included
    std::int64_t ligne; // line of the next piece, from 1
};

// One line piece: up to 99 characters (carriage returns dropped), the line
// feed included when it fits, then a NUL.
struct Morceau {
    char chaine[LONGUEUR_MORCEAU + 1];
    int longueur;
    std::int64_t ligne;
};

// Reads the next piece; false at the end of the file or on a read error.
bool lire_morceau(Flux& flux, Morceau& m) {
    m.longueur = 0;
    m.ligne = flux.ligne;
    while (!flux.fini && m.longueur < LONGUEUR_MORCEAU) {
        const int c = std::getc(flux.fichier);
        if (c == EOF) {
            flux.fini = true;
            flux.erreur = std::ferror(flux.fichier) != 0;
            flux.cause = errno;
            break;
        }
        if (++flux.lus > longueur_max_fichier) {
            flux.fini = true;
            flux.trop_long = true;
            break;
        }
        if (c == '\r') {
            continue; // text mode drops it wherever it stands
        }
        if (c == 0x1A) {
            flux.fini = true; // Ctrl-Z ends the file
            break;
        }
        m.chaine[m.longueur++] = static_cast<char>(c);
        if (c == '\n') {
            ++flux.ligne;
            break;
        }
    }
    m.chaine[m.longueur] = '\0';
    if (flux.erreur || flux.trop_long) {
        return false; // like fgets: a piece cut by an error does not count (nor by the bound)
    }
    return m.longueur > 0;
}

bool commence(const Morceau& m, const char* prefixe) {
    const std::size_t n = std::strlen(prefixe);
    return static_cast<std::size_t>(m.longueur) >= n && std::memcmp(m.chaine, prefixe, n) == 0;
}

// Position of the first `marque` at or after `depuis` in the piece, or -1:
// the search never runs past the piece.
int cherche(const Morceau& m, int depuis, char marque) {
    for (int i = depuis; i < m.longueur; ++i) {
        if (m.chaine[i] == marque) {
            return i;
        }
    }
    return -1;
}

// A value begins two characters after its mark, but never past the piece's NUL.
int debut_valeur(const Morceau& m, int marque) {
    return marque + 2 < m.longueur ? marque + 2 : m.longueur;
}

bool blanc_c(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool chiffre(char c) {
    return c >= '0' && c <= '9';
}

// The C locale, whatever the program's: its decimal point is '.'. (The "C"
// locale is always there: glibc gives its built-in one.)
locale_t locale_c() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// A number in the notation that "%f" reads, from `i` up to the end of the
// piece: sign, digits with an optional point, optional exponent. Nothing else
// (no "nan", "inf" or hexadecimal); independent of the locale. False when the
// text is not such a number.
bool lire_reel(const Morceau& m, int i, float& valeur) {
    const char* s = m.chaine;
    const int n = m.longueur;
    while (i < n && blanc_c(s[i])) {
        ++i;
    }
    const int debut = i;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    int chiffres = 0;
    for (; i < n && chiffre(s[i]); ++i) {
        ++chiffres;
    }
    if (i < n && s[i] == '.') {
        for (++i; i < n && chiffre(s[i]); ++i) {
            ++chiffres;
        }
    }
    if (chiffres == 0) {
        return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        int k = i + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) {
            ++k;
        }
        if (k < n && chiffre(s[k])) {
            while (k < n && chiffre(s[k])) {
                ++k;
            }
            i = k; // an exponent without digits is not part of the number
        }
    }
    // strtof gets the checked text alone: on the piece it would read on ("0x10").
    char texte[LONGUEUR_MORCEAU + 1];
    std::memcpy(texte, s + debut, static_cast<std::size_t>(i - debut));
    texte[i - debut] = '\0';
    valeur = strtof_l(texte, nullptr, locale_c()); // out of range: an infinity or a zero, as "%f"
    return true;
}

// atoi without its undefined overflow: the value saturates to the 32-bit range.
std::int32_t lire_entier(const char* s) {
    while (blanc_c(*s)) {
        ++s;
    }
    const bool moins = *s == '-';
    if (*s == '+' || *s == '-') {
        ++s;
    }
    std::int64_t v = 0;
    for (; chiffre(*s); ++s) {
        if (v <= std::int64_t{1} << 31) {
            v = v * 10 + (*s - '0');
        }
    }
    v = moins ? -v : v;
    if (v > std::numeric_limits<std::int32_t>::max()) {
        v = std::numeric_limits<std::int32_t>::max();
    }
    if (v < std::numeric_limits<std::int32_t>::min()) {
        v = std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(v);
}

// Everything the reader keeps during one file.
struct Lecteur {
    const char* nom;
    char* message;
    std::size_t taille;
    float x, y, z;
    std::int16_t Nb_points, Nb_faces, decalage;
    std::int64_t sommets_en_tout, faces_en_tout; // counted on past the capacity, for the message
    // Where each face comes from, for the message of the final check.
    struct Origine {
        std::int64_t ligne;
        std::int16_t decalage;
        char texte[3][TAILLE_TEMP]; // a value past 16 bits as written (sign, digits), else ""
    } origines[MAX_POLYGONES];
};

Lecture refuse(Lecteur& l, const char* format, ...) __attribute__((format(printf, 2, 3)));

Lecture refuse(Lecteur& l, const char* format, ...) {
    if (l.message != nullptr && l.taille > 0) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(l.message, l.taille, format, args);
        va_end(args);
    }
    return Lecture::refus;
}

// The value of `marque`, searched for from `i`: `i` becomes the value's first
// character. Refuses the line when the mark is not in it.
Lecture valeur_de(Lecteur& l, const Morceau& m, int& i, char marque) {
    const int p = cherche(m, i, marque);
    if (p < 0) {
        return refuse(l, "%s ligne %lld : marque %c absente", l.nom,
                      static_cast<long long>(m.ligne), marque);
    }
    i = debut_valeur(m, p);
    return Lecture::ok;
}

Lecture sommet(Lecteur& l, const Morceau& m) {
    if (++l.sommets_en_tout > MAX_SOMMETS) {
        return Lecture::ok; // only counted: the file is refused at its end, with its counts
    }
    float* coord[3] = {&l.x, &l.y, &l.z};
    const char marques[3] = {'X', 'Y', 'Z'};
    int i = 0;
    for (int k = 0; k < 3; ++k) {
        if (valeur_de(l, m, i, marques[k]) != Lecture::ok) return Lecture::refus;
        lire_reel(m, i, *coord[k]); // not a number: the coordinate of the previous line stays
    }
    unObjet.sommet[l.Nb_points].local = _3D{l.x, l.y, l.z};
    ++l.Nb_points;
    return Lecture::ok;
}

// The number of a face value text as the file writes it (its sign and digits,
// as lire_entier reads them) when `tronque`: its low 16 bits alone would name
// another vertex in the messages. Otherwise "".
void texte_si_tronque(const char* temp, bool tronque, char (&texte)[TAILLE_TEMP]) {
    std::size_t n = 0;
    if (tronque) {
        while (blanc_c(*temp)) {
            ++temp;
        }
        if (*temp == '+' || *temp == '-') {
            texte[n++] = *temp++;
        }
        while (chiffre(*temp)) {
            texte[n++] = *temp++;
        }
    }
    texte[n] = '\0';
}

Lecture face(Lecteur& l, const Morceau& m) {
    if (++l.faces_en_tout > MAX_POLYGONES) {
        return Lecture::ok;
    }
    std::int16_t valeurs[3];
    Lecteur::Origine& o = l.origines[l.Nb_faces];
    const char marques[3] = {'A', 'B', 'C'};
    int i = 0;
    for (int k = 0; k < 3; ++k) {
        if (valeur_de(l, m, i, marques[k]) != Lecture::ok) return Lecture::refus;
        int j = cherche(m, i, ' ');
        if (j < 0) {
            j = m.longueur; // the last value of a line ends with the line
        }
        char temp[TAILLE_TEMP] = {};
        const int n = j - i < TAILLE_TEMP - 1 ? j - i : TAILLE_TEMP - 1;
        std::memcpy(temp, m.chaine + i, static_cast<std::size_t>(n));
        temp[n] = '\0';
        const std::int32_t lu = lire_entier(temp);
        const auto v = static_cast<std::int16_t>(lu); // the low 16 bits
        valeurs[k] = static_cast<std::int16_t>(v + l.decalage);
        texte_si_tronque(temp, lu != v, o.texte[k]);
    }
    _tri& t = unObjet.poly[l.Nb_faces];
    t.a = valeurs[0];
    t.b = valeurs[1];
    t.c = valeurs[2];
    o.ligne = m.ligne;
    o.decalage = l.decalage;
    ++l.Nb_faces;
    return Lecture::ok;
}

// The whole reading; the counts are left in the reader for the caller to store.
Lecture lire(std::FILE* fichier, Lecteur& l) {
    Flux flux{fichier, false, false, 0, false, 0, 1};
    Morceau m{};
    while (lire_morceau(flux, m)) {
        Lecture r = Lecture::ok;
        if (commence(m, "Vertex")) {
            if (!commence(m, "Vertex list")) {
                r = sommet(l, m);
            }
        } else if (commence(m, "Face")) {
            if (!commence(m, "Face list")) {
                r = face(l, m);
            }
        } else if (commence(m, "Named object")) {
            l.decalage = l.Nb_points;
        }
        if (r != Lecture::ok) {
            return r;
        }
    }
    if (flux.erreur) {
        return refuse(l, "%s : erreur de lecture (%s)", l.nom, std::strerror(flux.cause));
    }
    if (flux.trop_long) {
        return refuse(l, "%s : fichier trop long (plus de %lld octets)", l.nom,
                      static_cast<long long>(longueur_max_fichier));
    }
    const bool trop_de_sommets = l.sommets_en_tout > MAX_SOMMETS;
    const bool trop_de_faces = l.faces_en_tout > MAX_POLYGONES;
    if (trop_de_sommets && trop_de_faces) {
        return refuse(l, "%s : %lld sommets, %d au plus ; %lld faces, %d au plus", l.nom,
                      static_cast<long long>(l.sommets_en_tout), MAX_SOMMETS,
                      static_cast<long long>(l.faces_en_tout), MAX_POLYGONES);
    }
    if (trop_de_sommets) {
        return refuse(l, "%s : %lld sommets, %d au plus", l.nom,
                      static_cast<long long>(l.sommets_en_tout), MAX_SOMMETS);
    }
    if (trop_de_faces) {
        return refuse(l, "%s : %lld faces, %d au plus", l.nom,
                      static_cast<long long>(l.faces_en_tout), MAX_POLYGONES);
    }
    for (int f = 0; f < l.Nb_faces; ++f) {
        const _tri& t = unObjet.poly[f];
        const std::int16_t valeurs[3] = {t.a, t.b, t.c};
        for (int k = 0; k < 3; ++k) {
            const std::int16_t v = valeurs[k];
            if (v >= 0 && v < l.Nb_points) {
                continue;
            }
            // The file holds the index within its object: show that one first,
            // as written when 16 bits do not hold it.
            const Lecteur::Origine& o = l.origines[f];
            const auto ecrit = static_cast<std::int16_t>(v - o.decalage);
            char nombre[TAILLE_TEMP];
            if (o.texte[k][0] != '\0') {
                std::memcpy(nombre, o.texte[k], sizeof nombre);
            } else {
                std::snprintf(nombre, sizeof nombre, "%d", ecrit);
            }
            const auto ligne = static_cast<long long>(o.ligne);
            if (o.decalage == 0) {
                return refuse(l,
                              "%s ligne %lld : indice de sommet %s hors des %d sommets du fichier",
                              l.nom, ligne, nombre, l.Nb_points);
            }
            if (o.texte[k][0] != '\0') { // too large to have a place among the file's vertices
                return refuse(
                    l,
                    "%s ligne %lld : indice de sommet %s de son objet hors des %d sommets "
                    "du fichier",
                    l.nom, ligne, nombre, l.Nb_points);
            }
            return refuse(l,
                          "%s ligne %lld : indice de sommet %s de son objet (%d dans le fichier) "
                          "hors des %d sommets du fichier",
                          l.nom, ligne, nombre, ecrit + o.decalage, l.Nb_points);
        }
    }
    return Lecture::ok;
}

Lecteur nouveau_lecteur(const char* nom, char* message, std::size_t taille) {
    if (message != nullptr && taille > 0) {
        message[0] = '\0';
    }
    return Lecteur{nom, message, taille, 0, 0, 0, 0, 0, 0, 0, 0, {}};
}

void range(const Lecteur& l, Lecture r) {
    const bool ok = r == Lecture::ok;
    unObjet.nbpolygone =
        ok ? l.Nb_faces : std::int16_t{0}; // a refused file leaves the object empty
    unObjet.nbsommet = ok ? l.Nb_points : std::int16_t{0};
}

} // namespace

Lecture lireASC(std::FILE* fichier, const char* nom, char* message, std::size_t taille) {
    Lecteur l = nouveau_lecteur(nom, message, taille);
    const Lecture r = lire(fichier, l);
    range(l, r);
    return r;
}

Lecture lireASC(const char* nom, char* message, std::size_t taille) {
    Lecteur l = nouveau_lecteur(nom, message, taille);
    // Without blocking (a FIFO with no writer, a terminal), and only a regular
    // file is read: anything else would wait, or read what is typed.
    const int fd = open(nom, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st = {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        range(l, Lecture::refus);
        return refuse(l,
                      "%s : c'est %s, et non un fichier ordinaire : un modèle se lit d'un fichier",
                      nom, nature_du_fichier(st.st_mode));
    }
    const int drapeaux = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (drapeaux >= 0) fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK);
    std::FILE* fichier = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (fichier == nullptr) {
        const int erreur = errno; // kept for perror
        if (fd >= 0) close(fd);
        range(l, Lecture::ouverture);
        refuse(l, "%s : impossible d'ouvrir le fichier en lecture (%s)", nom,
               std::strerror(erreur));
        errno = erreur;
        return Lecture::ouverture;
    }
    const Lecture r = lire(fichier, l);
    std::fclose(fichier);
    range(l, r);
    return r;
}

const char* nature_du_fichier(unsigned mode) {
    if (S_ISREG(mode)) return "un fichier ordinaire";
    if (S_ISFIFO(mode)) return "un tube";
    if (S_ISDIR(mode)) return "un dossier";
    if (S_ISSOCK(mode)) return "une socket";
    if (S_ISCHR(mode)) return "un périphérique caractère";
    if (S_ISBLK(mode)) return "un périphérique bloc";
    if (S_ISLNK(mode)) return "un lien symbolique";
    return "un fichier spécial";
}

const char* manque_a_l_objet() {
    if (unObjet.nbsommet <= 0) return "aucun sommet";
    if (unObjet.nbpolygone <= 0) return "aucune face";
    return nullptr;
}

void loadASC(const char* nom) {
    char message[4352];
    switch (lireASC(nom, message, sizeof message)) {
    case Lecture::ok:
        return;
    case Lecture::ouverture:
        std::perror("Impossible d'ouvrir le fichier en lecture");
        break;
    case Lecture::refus:
        std::fprintf(stderr, "%s\n", message);
        break;
    }
    std::exit(-2);
}

} // namespace toupie
