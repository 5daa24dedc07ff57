#include "app/snap_image.h"

#include <gif_lib.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "app/image.h"
#include "geometry/vecteur.h"
#include "platform/affichage.h"
#include "platform/retrace.h"
#include "platform/vga.h"
#include "render/dessin.h"
#include "render/tampon.h"

namespace toupie {

namespace {

constexpr int LARGEUR = LARGEUR_VGA;
constexpr int HAUTEUR = HAUTEUR_VGA;

std::string echec_ecriture(const char* chemin, int err) {
    return std::string("impossible d'écrire « ") + chemin + " » : " + std::strerror(err);
}

std::string echec_gif(int code) {
    const char* texte = GifErrorString(code);
    return std::string("GIF : ") + (texte != nullptr ? texte : "erreur inconnue");
}

// Where a picture goes. A regular file (new or not) is written to a temporary
// file in the folder of the real target, then renamed over it: the old file
// stays whole until the new one is complete, and a link to it stays a link.
// A device such as /dev/full, or any other non-regular file, is written in place.
struct Sortie {
    std::FILE* f = nullptr;
    std::string cible;      // links followed
    std::string temporaire; // empty when written in place
};

// The temporary file of an export under way, for the signal handler.
char temporaire_en_cours[4096] = "";
constexpr int SIGNAUX[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
struct sigaction avant_nous[std::size(SIGNAUX)];

// An interrupted export leaves no temporary file behind.
void au_signal(int sig) {
    if (temporaire_en_cours[0] != '\0') unlink(temporaire_en_cours);
    signal(sig, SIG_DFL);
    raise(sig);
}

void surveille(const std::string& temporaire) {
    if (temporaire.size() >= sizeof temporaire_en_cours) return;
    std::memcpy(temporaire_en_cours, temporaire.c_str(), temporaire.size() + 1);
    struct sigaction sa = {};
    sa.sa_handler = au_signal;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(SIGNAUX); ++i) {
        sigaction(SIGNAUX[i], nullptr, &avant_nous[i]);
        if (avant_nous[i].sa_handler != SIG_IGN) sigaction(SIGNAUX[i], &sa, nullptr);
    }
}

void fin_de_surveillance() {
    if (temporaire_en_cours[0] == '\0') return;
    for (std::size_t i = 0; i < std::size(SIGNAUX); ++i) {
        sigaction(SIGNAUX[i], &avant_nous[i], nullptr);
    }
    temporaire_en_cours[0] = '\0';
}

// The file that `chemin` names once its chain of links is followed. It may not
// exist yet: a dangling link names the file that writing through it creates.
bool suit_les_liens(const char* chemin, std::string& cible, int& err) {
    std::filesystem::path p = chemin;
    for (int sauts = 0;; ++sauts) {
        struct stat st = {};
        if (lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) break;
            err = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) break;
        std::error_code e;
        const std::filesystem::path lien = std::filesystem::read_symlink(p, e);
        if (e || sauts == 40) {
            err = e ? e.value() : ELOOP;
            return false;
        }
        p = lien.is_absolute() ? lien : p.parent_path() / lien;
    }
    cible = p.string();
    return true;
}

// Opens the temporary file beside the target, with the mode of the file it
// replaces or the one a new file gets; err tells why it could not.
std::FILE* ouvre_temporaire(Sortie& s, bool existe, mode_t ancien, int& err) {
    const std::filesystem::path cible = s.cible;
    const std::filesystem::path dossier = cible.has_parent_path() ? cible.parent_path() : ".";
    std::string nom = ".";
    nom += cible.filename().string();
    nom += ".XXXXXX";
    std::string modele = (dossier / nom).string();
    // No signal between the file's creation and its handler's knowing it.
    sigset_t signaux, avant;
    sigemptyset(&signaux);
    for (const int sig : SIGNAUX)
        sigaddset(&signaux, sig);
    sigprocmask(SIG_BLOCK, &signaux, &avant);
    const int fd = mkstemp(modele.data());
    err = errno;
    if (fd >= 0) {
        s.temporaire = modele;
        surveille(s.temporaire);
    }
    sigprocmask(SIG_SETMASK, &avant, nullptr);
    if (fd < 0) return nullptr;
    const mode_t masque = umask(0);
    umask(masque);
    std::FILE* f =
        fchmod(fd, existe ? ancien & 07777 : 0666 & ~masque) == 0 ? fdopen(fd, "wb") : nullptr;
    if (f != nullptr) return f;
    err = errno;
    close(fd);
    unlink(s.temporaire.c_str());
    fin_de_surveillance();
    return nullptr;
}

bool ouvre(const char* chemin, Sortie& s, std::string& erreur) {
    int err = chemin[0] == '\0' ? ENOENT : 0;
    if (err == 0 && suit_les_liens(chemin, s.cible, err)) {
        struct stat st = {};
        const bool existe = stat(s.cible.c_str(), &st) == 0;
        if (existe && !S_ISREG(st.st_mode)) {
            s.f = std::fopen(chemin, "wb");
            err = errno;
        } else if (existe && access(s.cible.c_str(), W_OK) != 0) {
            err = errno; // a file that may not be written is not replaced either
        } else {
            s.f = ouvre_temporaire(s, existe, st.st_mode, err);
        }
    }
    if (s.f != nullptr) return true;
    erreur = echec_ecriture(chemin, err != 0 ? err : EIO);
    return false;
}

// Closes the file, and tells whether everything reached it; only then does the
// picture take the target's place. On failure the target is left as it was.
bool termine(Sortie& s, const char* chemin, bool ok, std::string& erreur) {
    int err = errno; // that of a failed write, if one failed before
    bool flux = std::ferror(s.f) == 0;
    if (std::fflush(s.f) != 0) {
        flux = false;
        err = errno;
    }
    if (flux && ok && !s.temporaire.empty() && fsync(fileno(s.f)) != 0) {
        flux = false;
        err = errno;
    }
    if (std::fclose(s.f) != 0 && flux) {
        flux = false;
        err = errno;
    }
    if (flux && ok && !s.temporaire.empty() &&
        std::rename(s.temporaire.c_str(), s.cible.c_str()) != 0) {
        flux = false;
        err = errno;
    }
    if (!s.temporaire.empty() && !(flux && ok)) unlink(s.temporaire.c_str());
    fin_de_surveillance();
    if (ok && flux) return true;
    if (!flux || ok) erreur = echec_ecriture(chemin, err != 0 ? err : EIO);
    return false;
}

// Offset of column c of row r in a 320x240 GIF frame.
std::size_t cellule(int r, int c) {
    return static_cast<std::size_t>(r) * SNAP_GIF_LARGEUR + static_cast<std::size_t>(c);
}

int ecrit_octets(GifFileType* gif, const GifByteType* octets, int n) {
    auto* f = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(octets, 1, static_cast<std::size_t>(n), f));
}

} // namespace

std::int16_t snap_angle_gif(int k) {
    // The last retrace begun at k x 0.02 s: about 1.4017 degrees a GIF frame.
    const plateforme::Nanosecondes t = static_cast<plateforme::Nanosecondes>(k) * 20'000'000;
    return static_cast<std::int16_t>(plateforme::retrace_a(t) % 360);
}

bool snap_ecrit_png(const char* chemin, std::string& erreur) {
    png_color palette[256];
    const auto& dac = palette_dac();
    for (int i = 0; i < 256; ++i) {
        palette[i].red = plateforme::composante_8(dac[i][0]);
        palette[i].green = plateforme::composante_8(dac[i][1]);
        palette[i].blue = plateforme::composante_8(dac[i][2]);
    }
    Sortie s;
    if (!ouvre(chemin, s, erreur)) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = LARGEUR;
    image.height = HAUTEUR;
    image.format = PNG_FORMAT_RGB_COLORMAP; // colour type 3, the indices kept as they are
    image.colormap_entries = 256;
    const bool ok = png_image_write_to_stdio(&image, s.f, 0, virtuel, LARGEUR, palette) != 0;
    if (!ok) erreur = std::string("PNG : ") + image.message;
    png_image_free(&image);
    return termine(s, chemin, ok, erreur);
}

bool snap_ecrit_gif(const char* chemin, std::string& erreur) {
    Sortie s;
    if (!ouvre(chemin, s, erreur)) return false;
    int code = 0;
    GifFileType* gif = EGifOpen(s.f, ecrit_octets, &code);
    if (gif == nullptr) {
        erreur = echec_gif(code);
        return termine(s, chemin, false, erreur);
    }
    EGifSetGifVersion(gif, true);

    ColorMapObject* couleurs = GifMakeMapObject(256, nullptr);
    const bool sans_memoire = couleurs == nullptr;
    bool ok = !sans_memoire;
    if (ok) {
        const auto& dac = palette_dac();
        for (int i = 0; i < 256; ++i) {
            couleurs->Colors[i] = {plateforme::composante_8(dac[i][0]),
                                   plateforme::composante_8(dac[i][1]),
                                   plateforme::composante_8(dac[i][2])};
        }
        ok = EGifPutScreenDesc(gif, SNAP_GIF_LARGEUR, SNAP_GIF_HAUTEUR, 8, 0, couleurs) == GIF_OK;
        GifFreeMapObject(couleurs);
    }
    if (ok) { // loop for ever
        static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                               'P', 'E', '2', '.', '0'};
        static const GifByteType boucle[] = {1, 0, 0};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, sizeof netscape, netscape) == GIF_OK &&
             EGifPutExtensionBlock(gif, sizeof boucle, boucle) == GIF_OK &&
             EGifPutExtensionTrailer(gif) == GIF_OK;
    }

    // Each frame stretched to 240 rows (nearest row), then only the rectangle
    // that changed since the previous frame is stored, over what is shown.
    std::vector<GifByteType> precedente(cellule(SNAP_GIF_HAUTEUR, 0), 0);
    std::vector<GifByteType> courante(precedente.size());
    for (int k = 0; ok && k < SNAP_GIF_IMAGES; ++k) {
        compose_image(snap_angle_gif(k));
        for (int r = 0; r < SNAP_GIF_HAUTEUR; ++r) {
            const int source = r * HAUTEUR / SNAP_GIF_HAUTEUR;
            std::memcpy(&courante[cellule(r, 0)],
                        virtuel + static_cast<std::ptrdiff_t>(source) * LARGEUR, LARGEUR);
        }
        int gauche = SNAP_GIF_LARGEUR, droite = -1, haut = SNAP_GIF_HAUTEUR, bas = -1;
        for (int r = 0; r < SNAP_GIF_HAUTEUR; ++r) {
            for (int c = 0; c < SNAP_GIF_LARGEUR; ++c) {
                const std::size_t i = cellule(r, c);
                if (k == 0 || courante[i] != precedente[i]) {
                    if (c < gauche) gauche = c;
                    if (c > droite) droite = c;
                    if (r < haut) haut = r;
                    bas = r;
                }
            }
        }
        if (droite < 0) gauche = droite = haut = bas = 0; // unchanged: one pixel, as it is

        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = SNAP_GIF_CENTIEMES;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const auto n = static_cast<int>(EGifGCBToExtension(&gcb, extension));
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, n, extension) == GIF_OK &&
             EGifPutImageDesc(gif, gauche, haut, droite - gauche + 1, bas - haut + 1, false,
                              nullptr) == GIF_OK;
        for (int r = haut; ok && r <= bas; ++r) {
            ok = EGifPutLine(gif, &courante[cellule(r, gauche)], droite - gauche + 1) == GIF_OK;
        }
        precedente.swap(courante);
    }
    if (!ok) erreur = sans_memoire ? "mémoire insuffisante" : echec_gif(gif->Error);
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        ok = false;
        erreur = echec_gif(code);
    }
    return termine(s, chemin, ok, erreur);
}

} // namespace toupie
