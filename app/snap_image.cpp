#include "app/snap_image.h"

#include <gif_lib.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/image.h"
#include "geometry/vecteur.h"
#include "platform/vga.h"
#include "render/dessin.h"
#include "render/tampon.h"

namespace toupie {

namespace {

constexpr int LARGEUR = 320;
constexpr int HAUTEUR = 200;

std::string echec_ecriture(const char* chemin, int err) {
    return std::string("impossible d'écrire « ") + chemin + " » : " + std::strerror(err);
}

std::string echec_gif(int code) {
    const char* texte = GifErrorString(code);
    return std::string("GIF : ") + (texte != nullptr ? texte : "erreur inconnue");
}

// Closes the file, and tells whether everything reached it. On any failure
// the partial file is removed (a device such as /dev/full is left alone).
bool termine(std::FILE* f, const char* chemin, bool ok, std::string& erreur) {
    const bool flux = std::ferror(f) == 0;
    int err = errno;
    const bool ferme = std::fclose(f) == 0;
    if (ferme) err = flux ? 0 : err;
    else err = errno;
    if (ok && flux && ferme) return true;
    if (!flux || ok) erreur = echec_ecriture(chemin, err != 0 ? err : EIO);
    std::error_code e;
    if (std::filesystem::is_regular_file(chemin, e)) std::remove(chemin);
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
    // floor(k x 0.02 s x 70.086 Hz), in integers: 1.40172 degrees a GIF frame.
    const long long degres = static_cast<long long>(k) * 140172 / 100000;
    return static_cast<std::int16_t>(degres % 360);
}

void snap_prepare() {
    preparepal();
    precalc();
    normalise(&lumiere);
}

bool snap_ecrit_png(const char* chemin, std::string& erreur) {
    png_color palette[256];
    const auto& dac = palette_dac();
    for (int i = 0; i < 256; ++i) {
        palette[i].red = snap_composante(dac[i][0]);
        palette[i].green = snap_composante(dac[i][1]);
        palette[i].blue = snap_composante(dac[i][2]);
    }
    std::FILE* f = std::fopen(chemin, "wb");
    if (f == nullptr) {
        erreur = echec_ecriture(chemin, errno);
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = LARGEUR;
    image.height = HAUTEUR;
    image.format = PNG_FORMAT_RGB_COLORMAP; // colour type 3, the indices kept as they are
    image.colormap_entries = 256;
    const bool ok = png_image_write_to_stdio(&image, f, 0, virtuel, LARGEUR, palette) != 0;
    if (!ok) erreur = std::string("PNG : ") + image.message;
    png_image_free(&image);
    return termine(f, chemin, ok, erreur);
}

bool snap_ecrit_gif(const char* chemin, std::string& erreur) {
    std::FILE* f = std::fopen(chemin, "wb");
    if (f == nullptr) {
        erreur = echec_ecriture(chemin, errno);
        return false;
    }
    int code = 0;
    GifFileType* gif = EGifOpen(f, ecrit_octets, &code);
    if (gif == nullptr) {
        erreur = echec_gif(code);
        return termine(f, chemin, false, erreur);
    }
    EGifSetGifVersion(gif, true);

    ColorMapObject* couleurs = GifMakeMapObject(256, nullptr);
    const bool sans_memoire = couleurs == nullptr;
    bool ok = !sans_memoire;
    if (ok) {
        const auto& dac = palette_dac();
        for (int i = 0; i < 256; ++i) {
            couleurs->Colors[i] = {snap_composante(dac[i][0]), snap_composante(dac[i][1]),
                                   snap_composante(dac[i][2])};
        }
        ok = EGifPutScreenDesc(gif, SNAP_GIF_LARGEUR, SNAP_GIF_HAUTEUR, 8, 0, couleurs) == GIF_OK;
        GifFreeMapObject(couleurs);
    }
    if (ok) { // loop for ever
        static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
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
            std::memcpy(&courante[cellule(r, 0)], virtuel + static_cast<std::ptrdiff_t>(source) * LARGEUR,
                        LARGEUR);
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
             EGifPutImageDesc(gif, gauche, haut, droite - gauche + 1, bas - haut + 1, false, nullptr) ==
                 GIF_OK;
        for (int r = haut; ok && r <= bas; ++r) {
            ok = EGifPutLine(gif, &courante[cellule(r, gauche)],
                             droite - gauche + 1) == GIF_OK;
        }
        precedente.swap(courante);
    }
    if (!ok) erreur = sans_memoire ? "mémoire insuffisante" : echec_gif(gif->Error);
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        ok = false;
        erreur = echec_gif(code);
    }
    return termine(f, chemin, ok, erreur);
}

} // namespace toupie
