#include "snap/images.h"

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstring>

#include "app/image.h"
#include "platform/affichage.h"
#include "platform/retrace.h"
#include "platform/vga.h"
#include "render/tampon.h"
#include "snap/sortie.h"

namespace toupie {

namespace {

constexpr int LARGEUR = LARGEUR_VGA;
constexpr int HAUTEUR = HAUTEUR_VGA;
constexpr unsigned char BORDURE = 0; // the colour a frame is cleared to

std::string echec_gif(int code) {
    const char* texte = GifErrorString(code);
    return std::string("GIF : ") + (texte != nullptr ? texte : "erreur inconnue");
}

int ecrit_octets(GifFileType* gif, const GifByteType* octets, int n) {
    auto* f = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(octets, 1, static_cast<std::size_t>(n), f));
}

// The smallest rectangle that holds every cell where `garde` is true; one
// cell in the corner when there is none, for a frame must hold a pixel.
struct Rectangle {
    int gauche, haut, largeur, hauteur;
};
template <typename F> Rectangle enveloppe(int largeur, int hauteur, F garde) {
    int gauche = largeur, droite = -1, haut = hauteur, bas = -1;
    for (int r = 0; r < hauteur; ++r) {
        for (int c = 0; c < largeur; ++c) {
            if (!garde(static_cast<std::size_t>(r) * static_cast<std::size_t>(largeur) +
                       static_cast<std::size_t>(c)))
                continue;
            if (c < gauche) gauche = c;
            if (c > droite) droite = c;
            if (r < haut) haut = r;
            bas = r;
        }
    }
    if (droite < 0) return {0, 0, 1, 1};
    return {gauche, haut, droite - gauche + 1, bas - haut + 1};
}

} // namespace

int snap_largeur(const Format& format) {
    return LARGEUR * format.echelle;
}

int snap_hauteur(const Format& format) {
    return (format.quatre_tiers ? SNAP_HAUTEUR_4_3 : HAUTEUR) * format.echelle;
}

void snap_agrandit(const Format& format, std::vector<unsigned char>& image) {
    const int largeur = snap_largeur(format), hauteur = snap_hauteur(format);
    image.resize(static_cast<std::size_t>(largeur) * static_cast<std::size_t>(hauteur));
    std::vector<unsigned char> rangee(static_cast<std::size_t>(largeur));
    int source_precedente = -1;
    for (int r = 0; r < hauteur; ++r) {
        const int source = r * HAUTEUR / hauteur;
        if (source != source_precedente) {
            const auto* pixels = reinterpret_cast<const unsigned char*>(virtuel) +
                                 static_cast<std::ptrdiff_t>(source) * LARGEUR;
            for (int c = 0; c < largeur; ++c)
                rangee[static_cast<std::size_t>(c)] = pixels[c / format.echelle];
            source_precedente = source;
        }
        std::memcpy(&image[static_cast<std::size_t>(r) * rangee.size()], rangee.data(),
                    rangee.size());
    }
}

namespace {

// The last retrace begun at frame k's time: about 1.4017 degrees every 2/100 s.
std::int64_t retrace_de_l_image(int k, int centiemes) {
    return plateforme::retrace_a(static_cast<plateforme::Nanosecondes>(k) * centiemes * 10'000'000);
}

} // namespace

std::int16_t snap_angle_gif(int k, int centiemes) {
    return static_cast<std::int16_t>(retrace_de_l_image(k, centiemes) % 360);
}

std::vector<std::int16_t> snap_tour_gif(int centiemes) {
    std::vector<std::int16_t> angles;
    for (int k = 0;; ++k) {
        const std::int64_t r = retrace_de_l_image(k, centiemes);
        if (k > 0 && r >= 360) return angles;
        angles.push_back(static_cast<std::int16_t>(r % 360));
    }
}

bool snap_ecrit_png(const char* chemin, const Format& format, std::string& erreur) {
    // RGB, or RGBA with the border's entry alone transparent (PLTE and tRNS).
    png_byte palette[256][4];
    const auto& dac = palette_dac();
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c)
            palette[i][c] = plateforme::composante_8(dac[i][c]);
        palette[i][3] = format.transparent && i == BORDURE ? 0 : 255;
    }
    png_byte rgb[256][3];
    for (int i = 0; i < 256; ++i)
        std::memcpy(rgb[i], palette[i], 3);
    std::vector<unsigned char> pixels;
    snap_agrandit(format, pixels);

    Destination s;
    if (!destination_ouvre(chemin, s, erreur)) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(snap_largeur(format));
    image.height = static_cast<png_uint_32>(snap_hauteur(format));
    // Colour type 3: the indices kept as they are.
    image.format = format.transparent ? PNG_FORMAT_RGBA_COLORMAP : PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    const void* couleurs = format.transparent ? static_cast<const void*>(palette) : rgb;
    const bool ok = png_image_write_to_stdio(&image, s.f, 0, pixels.data(),
                                             static_cast<png_int_32>(image.width), couleurs) != 0;
    if (!ok) erreur = std::string("PNG : ") + image.message;
    png_image_free(&image);
    return destination_termine(s, ok, erreur);
}

bool snap_ecrit_gif(const char* chemin, const Format& format,
                    const std::vector<std::int16_t>& angles, int centiemes, std::string& erreur) {
    Destination s;
    if (!destination_ouvre(chemin, s, erreur)) return false;
    int code = 0;
    GifFileType* gif = EGifOpen(s.f, ecrit_octets, &code);
    if (gif == nullptr) {
        erreur = echec_gif(code);
        return destination_termine(s, false, erreur);
    }
    EGifSetGifVersion(gif, true);
    const int largeur = snap_largeur(format), hauteur = snap_hauteur(format);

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
        ok = EGifPutScreenDesc(gif, largeur, hauteur, 8, BORDURE, couleurs) == GIF_OK;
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

    // Opaque, only the rectangle that changed since the previous frame is
    // stored, over what is shown. Transparent, each frame is cleared away after
    // its time (the border shows through), so each stores what it covers.
    std::vector<unsigned char> precedente, courante;
    for (std::size_t k = 0; ok && k < angles.size(); ++k) {
        compose_image(angles[k]);
        snap_agrandit(format, courante);
        Rectangle r{0, 0, largeur, hauteur};
        if (k > 0 && format.transparent) {
            r = enveloppe(largeur, hauteur, [&](std::size_t i) { return courante[i] != BORDURE; });
        } else if (k > 0) {
            r = enveloppe(largeur, hauteur,
                          [&](std::size_t i) { return courante[i] != precedente[i]; });
        }
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = format.transparent ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        gcb.DelayTime = centiemes;
        gcb.TransparentColor = format.transparent ? BORDURE : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const auto n = static_cast<int>(EGifGCBToExtension(&gcb, extension));
        ok =
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, n, extension) == GIF_OK &&
            EGifPutImageDesc(gif, r.gauche, r.haut, r.largeur, r.hauteur, false, nullptr) == GIF_OK;
        for (int y = r.haut; ok && y < r.haut + r.hauteur; ++y) {
            ok = EGifPutLine(
                     gif,
                     &courante[static_cast<std::size_t>(y) * static_cast<std::size_t>(largeur) +
                               static_cast<std::size_t>(r.gauche)],
                     r.largeur) == GIF_OK;
        }
        precedente.swap(courante);
    }
    if (!ok) erreur = sans_memoire ? "mémoire insuffisante" : echec_gif(gif->Error);
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        ok = false;
        erreur = echec_gif(code);
    }
    return destination_termine(s, ok, erreur);
}

} // namespace toupie
