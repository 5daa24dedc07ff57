/*
 * Turns the 320x200 picture of palette indices in virtuel into a still PNG, an animated PNG, a GIF
 * or a Y4M video. The animated writers repeat one cycle per frame: compose_image for an angle,
 * then snap_agrandit, which reads virtuel and scales it into a bordered image of indices, then the
 * encoding. The still PNG composes nothing and takes virtuel as it stands. Colours come from
 * palette_dac when a writer starts, so the palette must be set before the call. Writers pass their
 * outcome to destination_termine, whose result they return. Apart from the writers, snap_ajuste
 * recentres and rescales the vertices of unObjet in place.
 */
#include "snap/images.h"

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "app/image.h"
#include "model/objet.h"
#include "platform/affichage.h"
#include "platform/retrace.h"
#include "platform/vga.h"
#include "render/tampon.h"
#include "snap/sortie.h"

namespace toupie {

namespace {

constexpr int LARGEUR = LARGEUR_VGA;
constexpr int HAUTEUR = HAUTEUR_VGA;
// Index 0 is also the entry made transparent on request. Pixels of the picture that hold 0
// therefore behave exactly as the border does.
constexpr unsigned char BORDURE = 0; // the colour a frame is cleared to

// GifErrorString returns null for a code it does not know, and building a std::string from null is
// undefined, hence the fallback text.
std::string echec_gif(int code) {
    const char* texte = GifErrorString(code);
    return std::string("GIF : ") + (texte != nullptr ? texte : "erreur inconnue");
}

// The write callback given to EGifOpen, which hands back the stream as UserData. Returning the
// count really written lets giflib notice a short write.
int ecrit_octets(GifFileType* gif, const GifByteType* octets, int n) {
    auto* f = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(octets, 1, static_cast<std::size_t>(n), f));
}

// The smallest rectangle that holds every cell where `garde` is true; one
// cell in the corner when there is none, for a frame must hold a pixel.
struct Rectangle {
    // In cells, with inclusive top-left corner; largeur and hauteur are at least 1, as enveloppe
    // builds it.
    int gauche, haut, largeur, hauteur;
};
// `garde` receives the flat index row * largeur + column, so callers can test image vectors
// directly.
template <typename F> Rectangle enveloppe(int largeur, int hauteur, F garde) {
    // The bounds start inverted, so the first kept cell sets all four. Kept cells in columns 3 to
    // 7 give a width of 7 - 3 + 1 = 5.
    int gauche = largeur, droite = -1, haut = hauteur, bas = -1;
    for (int r = 0; r < hauteur; ++r) {
        for (int c = 0; c < largeur; ++c) {
            if (!garde(static_cast<std::size_t>(r) * static_cast<std::size_t>(largeur) +
                       static_cast<std::size_t>(c)))
                continue;
            if (c < gauche) gauche = c;
            if (c > droite) droite = c;
            if (r < haut) haut = r;
            // Rows are visited in increasing order, so the latest kept row is the lowest one and
            // needs no comparison.
            bas = r;
        }
    }
    if (droite < 0) return {0, 0, 1, 1};
    return {gauche, haut, droite - gauche + 1, bas - haut + 1};
}

} // namespace

// An explicit width wins over the scale; without one, a scale of 3 gives 320 * 3 = 960.
int snap_largeur(const Format& format) {
    return format.largeur > 0 ? format.largeur : LARGEUR * format.echelle;
}

int snap_hauteur(const Format& format) {
    if (format.hauteur > 0) return format.hauteur;
    return (format.quatre_tiers ? SNAP_HAUTEUR_4_3 : HAUTEUR) * format.echelle;
}

// Where the picture sits in the output. Without an explicit width it fills the whole image and
// there is no border.
plateforme::Cadre snap_cadre(const Format& format) {
    const int l = snap_largeur(format), h = snap_hauteur(format);
    if (format.largeur <= 0) return {l, h, 0, 0};
    // With an explicit size the picture keeps its shape and is centred. For 16:10 in 1280x720,
    // 1280 * 5 = 6400 exceeds 720 * 8 = 5760, so the height rules: 1152x720 with 64 columns of
    // border on each side. In 800x600 the width rules: 800x500 with 50 rows above and below.
    plateforme::Aire a = plateforme::aire_43(l, h);
    if (!format.quatre_tiers) // the picture's own 16:10
        a = std::int64_t{l} * 5 <= std::int64_t{h} * 8 ? plateforme::Aire{l, l * 5LL / 8}
                                                       : plateforme::Aire{h * 8LL / 5, h};
    // Integer division can bring a side down to 0 in a very thin image (a width of 1 gives 1 * 5 /
    // 8 = 0); at least one pixel is kept.
    const auto pl = static_cast<int>(std::max(a.largeur, 1LL)),
               ph = static_cast<int>(std::max(a.hauteur, 1LL));
    // When the spare space is odd, the extra column or row falls on the right or at the bottom.
    return {pl, ph, (l - pl) / 2, (h - ph) / 2};
}

// Reads virtuel, which must hold a finished picture, and replaces the whole content of `image`, so
// one vector can serve for frame after frame.
void snap_agrandit(const Format& format, std::vector<unsigned char>& image) {
    const int largeur = snap_largeur(format), hauteur = snap_hauteur(format);
    const plateforme::Cadre cadre = snap_cadre(format);
    // Every cell is reset, not only the border, so nothing of a previous frame survives in a
    // reused vector.
    image.assign(static_cast<std::size_t>(largeur) * static_cast<std::size_t>(hauteur), BORDURE);
    // The source column of each output column is the same on every row, so it is worked out once.
    std::vector<int> colonnes(static_cast<std::size_t>(cadre.largeur));
    for (int c = 0; c < cadre.largeur; ++c)
        colonnes[static_cast<std::size_t>(c)] = plateforme::source_de(c, cadre.largeur, LARGEUR);
    // No source row is -1, so the first row is always built from virtuel and never copied from a
    // row above the frame.
    int source_precedente = -1;
    const auto ligne = [&](int r) {
        return &image[static_cast<std::size_t>(r) * static_cast<std::size_t>(largeur) +
                      static_cast<std::size_t>(cadre.dx)];
    };
    for (int r = 0; r < cadre.hauteur; ++r) {
        const int source = plateforme::source_de(r, cadre.hauteur, HAUTEUR);
        unsigned char* rangee = ligne(cadre.dy + r);
        // Enlarging repeats source rows; a repeat is a copy of the output row just above, already
        // scaled across.
        if (source == source_precedente) {
            std::memcpy(rangee, ligne(cadre.dy + r - 1), static_cast<std::size_t>(cadre.largeur));
            continue;
        }
        const auto* pixels = reinterpret_cast<const unsigned char*>(virtuel) +
                             static_cast<std::ptrdiff_t>(source) * LARGEUR;
        for (int c = 0; c < cadre.largeur; ++c)
            rangee[c] = pixels[colonnes[static_cast<std::size_t>(c)]];
        source_precedente = source;
    }
}

// Moves the centre of the bounding box to the origin and scales the farthest vertex to
// SNAP_RAYON_PLEIN, so the object stays within the same ball however it is turned. One positive
// factor serves the three axes, so the shape and the directions of the faces are kept.
void snap_ajuste() {
    const int n = unObjet.nbsommet;
    if (n <= 0) return;
    double bas[3], haut[3];
    for (int k = 0; k < 3; ++k) {
        // Starting from infinities lets the first vertex set both bounds. The running bound is the
        // first argument of min and max, so a NaN coordinate compares false and is passed over.
        bas[k] = HUGE_VAL;
        haut[k] = -HUGE_VAL;
    }
    for (int i = 0; i < n; ++i) {
        const _3D& p = unObjet.sommet[i].local;
        const double v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            bas[k] = std::min(bas[k], v[k]);
            haut[k] = std::max(haut[k], v[k]);
        }
    }
    // The radius is measured to real vertices, not to the corners of the box, which may lie
    // farther out than any vertex.
    double centre[3], rayon = 0;
    for (int k = 0; k < 3; ++k)
        centre[k] = (bas[k] + haut[k]) / 2;
    for (int i = 0; i < n; ++i) {
        const _3D& p = unObjet.sommet[i].local;
        rayon = std::max(rayon, std::hypot(p.x - centre[0], p.y - centre[1], p.z - centre[2]));
    }
    // A point (a flat file) or a file of infinities is only moved, if it can be.
    const double facteur = rayon > 0 && std::isfinite(rayon) ? SNAP_RAYON_PLEIN / rayon : 1;
    // Second pass over the vertices, only once centre and factor are final, since it overwrites
    // what they were computed from. An axis whose centre is infinite or NaN is left as it was.
    for (int i = 0; i < n; ++i) {
        _3D& p = unObjet.sommet[i].local;
        const double v[3] = {p.x, p.y, p.z};
        float* f[3] = {&p.x, &p.y, &p.z};
        for (int k = 0; k < 3; ++k)
            if (std::isfinite(centre[k])) *f[k] = static_cast<float>((v[k] - centre[k]) * facteur);
    }
}

namespace {

// The last retrace begun at frame k's time: about 1.4017 degrees every 2/100 s.
std::int64_t retrace_de_l_image(int k, int centiemes) {
    // One hundredth of a second is 10,000,000 ns. The cast on k comes first, so the product is not
    // taken in int: frame 300 at 2 hundredths is already 6,000,000,000 ns.
    return plateforme::retrace_a(static_cast<plateforme::Nanosecondes>(k) * centiemes * 10'000'000);
}

} // namespace

// The object turns one degree per retrace. At 2 hundredths, frames 1, 2 and 3 fall at 1.4, 2.8 and
// 4.2 retraces and show 1, 2 and 4 degrees.
std::int16_t snap_angle_gif(int k, int centiemes) {
    return static_cast<std::int16_t>(retrace_de_l_image(k, centiemes) % 360);
}

// The angles of one full turn. `centiemes` must be positive: at 0 the time would never advance and
// the loop would not end.
std::vector<std::int16_t> snap_tour_gif(int centiemes) {
    std::vector<std::int16_t> angles;
    for (int k = 0;; ++k) {
        const std::int64_t r = retrace_de_l_image(k, centiemes);
        // The first frame at or past 360 belongs to the next turn and is left out, so the loop
        // joins without a doubled frame. At 2 hundredths, frame 257 falls at 360.2, which leaves
        // 257 frames, 0 to 256. The result always holds at least frame 0.
        if (k > 0 && r >= 360) return angles;
        angles.push_back(static_cast<std::int16_t>(r % 360));
    }
}

namespace {

// A libpng write, its error kept for the message.
struct EcriturePng {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Held here and not in libpng's structure, so the text outlives the jump.
    char message[256] = "";
};

// libpng forbids an error handler to return: this one stores the text, cut to the buffer if need
// be, and jumps back to the setjmp in ecrit_png_flux.
void erreur_png(png_structp png, png_const_charp texte) {
    auto* e = static_cast<EcriturePng*>(png_get_error_ptr(png));
    std::snprintf(e->message, sizeof e->message, "%s", texte);
    png_longjmp(png, 1);
}
// Warnings are dropped; libpng's default handler would print them on stderr.
void avertissement_png(png_structp, png_const_charp) {}

// PNG stores its integers with the high byte first: 0x01020304 becomes 01 02 03 04.
void grand_boutiste(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The time of frame k of an animation at the display's pace, in ms, rounded:
// the difference of two gives delays of 14 and 15 ms whose sum stays on time.
std::int64_t ms_de_l_image(std::size_t k) {
    // Each start is rounded on its own, so errors do not add up: starts near 14.27, 28.54 and
    // 42.80 ms become 14, 29 and 43, hence delays of 14, 15 and 14.
    return (plateforme::debut_retrace(static_cast<std::int64_t>(k)) + 500'000) / 1'000'000;
}
// Browsers show a frame of 10 ms or less for 100 ms: the display's are longer.
constexpr std::int64_t DELAI_MIN_NAVIGATEURS_MS = 11;
// The division rounds the period down to whole milliseconds, so the shorter of the two delays is
// the one checked.
static_assert(plateforme::PERIODE_NUMERATEUR / plateforme::PERIODE_DENOMINATEUR / 1'000'000 >=
              DELAI_MIN_NAVIGATEURS_MS);

// fcTL: the whole frame, its delay, drawn over nothing (blend SOURCE): the
// border's transparent pixels stay transparent.
void controle_image(EcriturePng& e, std::uint32_t& sequence, const Format& format, std::size_t k) {
    // Bytes 12 to 19, the frame's x and y offsets, stay 0 because each frame covers the whole
    // image.
    unsigned char c[26] = {};
    grand_boutiste(c, sequence++);
    grand_boutiste(c + 4, static_cast<std::uint32_t>(snap_largeur(format)));
    grand_boutiste(c + 8, static_cast<std::uint32_t>(snap_hauteur(format)));
    // The delay is a fraction of a second, this numerator over the 1000 written below it.
    const auto delai = static_cast<std::uint16_t>(ms_de_l_image(k + 1) - ms_de_l_image(k));
    c[20] = static_cast<unsigned char>(delai >> 8);
    c[21] = static_cast<unsigned char>(delai);
    c[22] = 1000 >> 8;
    c[23] = 1000 & 0xFF;
    c[24] = 0; // dispose NONE
    c[25] = 0; // blend SOURCE
    png_write_chunk(e.png, reinterpret_cast<png_const_bytep>("fcTL"), c, sizeof c);
}

// The rows of one frame, each after its filter byte (none), deflated.
bool deflate_image(const std::vector<unsigned char>& pixels, int largeur, int hauteur,
                   std::vector<unsigned char>& sortie) {
    const auto l = static_cast<std::size_t>(largeur);
    // A row takes one byte more than its pixels: a 320x200 image gives 321 * 200 = 64200 bytes.
    std::vector<unsigned char> brut((l + 1) * static_cast<std::size_t>(hauteur));
    for (std::size_t r = 0; r < static_cast<std::size_t>(hauteur); ++r) {
        brut[r * (l + 1)] = 0;
        std::memcpy(&brut[r * (l + 1) + 1], &pixels[r * l], l);
    }
    uLongf taille = compressBound(static_cast<uLong>(brut.size()));
    // The first 4 bytes are left free for the sequence number that opens an fdAT chunk; the caller
    // fills them in. The rest is sized for the worst case of zlib.
    sortie.resize(4 + taille);
    if (compress2(sortie.data() + 4, &taille, brut.data(), static_cast<uLong>(brut.size()), 9) !=
        Z_OK)
        return false;
    // compress2 has replaced the bound in `taille` by the real length, so the unused tail is cut
    // off.
    sortie.resize(4 + taille);
    return true;
}

// The PNG (or, with `angles`, the animated PNG of those frames) into `f`.
// Returns false with the message in e.message.
bool ecrit_png_flux(std::FILE* f, const Format& format, const std::vector<std::int16_t>* angles,
                    EcriturePng& e) {
    // `e` is registered as the error pointer, which is how erreur_png finds it. Failures here
    // return without freeing; ecrit_png_vers destroys whatever was created.
    e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e, erreur_png, avertissement_png);
    if (e.png == nullptr) {
        std::snprintf(e.message, sizeof e.message, "mémoire insuffisante");
        return false;
    }
    e.info = png_create_info_struct(e.png);
    if (e.info == nullptr) {
        std::snprintf(e.message, sizeof e.message, "mémoire insuffisante");
        return false;
    }
    // Kept out of the jump's way: set before it, only read after.
    std::vector<unsigned char> pixels, compresse;
    std::vector<png_bytep> rangees;
    // Any libpng error in the calls below comes back here with the message already in `e`.
    if (setjmp(png_jmpbuf(e.png)) != 0) return false;
    const int largeur = snap_largeur(format), hauteur = snap_hauteur(format);
    png_init_io(e.png, f);
    png_set_IHDR(e.png, e.info, static_cast<png_uint_32>(largeur),
                 static_cast<png_uint_32>(hauteur), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    const auto& dac = palette_dac();
    for (int i = 0; i < 256; ++i)
        palette[i] = {plateforme::composante_8(dac[i][0]), plateforme::composante_8(dac[i][1]),
                      plateforme::composante_8(dac[i][2])};
    png_set_PLTE(e.png, e.info, palette, 256);
    if (format.transparent) {
        png_byte alpha[1] = {0}; // the border's entry alone; the others opaque
        png_set_tRNS(e.png, e.info, alpha, 1, nullptr);
    }
    // 16:10, the picture's own pixels: the screen shows them 5 wide for 6 high.
    if (!format.quatre_tiers) png_set_pHYs(e.png, e.info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    png_set_filter(e.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(e.png, e.info);
    std::uint32_t sequence = 0;
    // acTL must come before the image data, and an fcTL placed there makes the ordinary PNG image
    // frame 0 of the animation. A viewer without APNG support shows that frame.
    if (angles != nullptr) {
        unsigned char actl[8];
        grand_boutiste(actl, static_cast<std::uint32_t>(angles->size()));
        grand_boutiste(actl + 4, 0); // loops for ever
        png_write_chunk(e.png, reinterpret_cast<png_const_bytep>("acTL"), actl, sizeof actl);
        controle_image(e, sequence, format, 0);
        compose_image((*angles)[0]);
    }
    snap_agrandit(format, pixels);
    rangees.resize(static_cast<std::size_t>(hauteur));
    for (std::size_t r = 0; r < rangees.size(); ++r)
        rangees[r] = &pixels[r * static_cast<std::size_t>(largeur)];
    png_write_image(e.png, rangees.data());
    // Later frames cannot go through png_write_image, which has ended the image data with its last
    // row; they are deflated here and written as raw chunks.
    for (std::size_t k = 1; angles != nullptr && k < angles->size(); ++k) {
        compose_image((*angles)[k]);
        snap_agrandit(format, pixels);
        if (!deflate_image(pixels, largeur, hauteur, compresse)) {
            std::snprintf(e.message, sizeof e.message, "mémoire insuffisante");
            return false;
        }
        // fcTL and fdAT share one counter without gaps, so the control chunk must take its number
        // first: frame k uses 2k - 1 for fcTL and 2k for fdAT.
        controle_image(e, sequence, format, k);
        grand_boutiste(compresse.data(), sequence++);
        png_write_chunk(e.png, reinterpret_cast<png_const_bytep>("fdAT"), compresse.data(),
                        compresse.size());
    }
    png_write_end(e.png, e.info);
    return true;
}

bool ecrit_png_vers(const char* chemin, const Format& format,
                    const std::vector<std::int16_t>* angles, std::string& erreur) {
    Destination s;
    if (!destination_ouvre(chemin, s, erreur)) return false;
    EcriturePng e;
    const bool ok = ecrit_png_flux(s.f, format, angles, e);
    if (!ok) erreur = std::string("PNG : ") + e.message;
    // Accepts null pointers, so it also serves when creation failed. It runs before
    // destination_termine because libpng still refers to the stream.
    png_destroy_write_struct(&e.png, &e.info);
    return destination_termine(s, ok, erreur);
}

} // namespace

bool snap_ecrit_png(const char* chemin, const Format& format, std::string& erreur) {
    return ecrit_png_vers(chemin, format, nullptr, erreur);
}

// `angles` must not be empty: its first entry is composed as the ordinary image.
bool snap_ecrit_apng(const char* chemin, const Format& format,
                     const std::vector<std::int16_t>& angles, std::string& erreur) {
    return ecrit_png_vers(chemin, format, &angles, erreur);
}

std::int64_t snap_delai_apng_ms(std::size_t k) {
    return ms_de_l_image(k + 1) - ms_de_l_image(k);
}

namespace {

// Y'CbCr of studio range from 8-bit R'G'B': BT.601 for the sizes that players
// take for standard definition, BT.709 for the others.
struct Matrice {
    // The weights of red and blue in luma; green takes the rest, so the three add up to 1.
    double kr, kb;
};
// 720x576 gets BT.601; 960x720 gets BT.709 through its height alone.
Matrice matrice_video(int largeur, int hauteur) {
    return largeur >= 1280 || hauteur > 576 ? Matrice{0.2126, 0.0722} : Matrice{0.299, 0.114};
}

} // namespace

// The results are left unrounded so that chroma can be averaged before rounding. Black gives 16,
// 128, 128 and white 235, 128, 128; pure blue under BT.601 gives cb = 128 + 224 * 0.886 / 1.772 =
// 240.
void snap_ycbcr(int largeur, int hauteur, const unsigned char rgb[3], double& y, double& cb,
                double& cr) {
    const Matrice m = matrice_video(largeur, hauteur);
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double luma = m.kr * r + (1 - m.kr - m.kb) * g + m.kb * b;
    y = 16 + 219 * luma;
    cb = 128 + 224 * (b - luma) / (2 * (1 - m.kb));
    cr = 128 + 224 * (r - luma) / (2 * (1 - m.kr));
}

bool snap_ecrit_y4m(const char* chemin, const Format& format,
                    const std::vector<std::int16_t>& angles, std::string& erreur) {
    const int largeur = snap_largeur(format), hauteur = snap_hauteur(format);
    // Pixels are palette indices, so 256 conversions made once serve every pixel of every frame.
    // The border takes the colour of entry 0, for this format carries no transparency.
    double y[256], cb[256], cr[256];
    const auto& dac = palette_dac();
    for (int i = 0; i < 256; ++i) {
        const unsigned char rgb[3] = {plateforme::composante_8(dac[i][0]),
                                      plateforme::composante_8(dac[i][1]),
                                      plateforme::composante_8(dac[i][2])};
        snap_ycbcr(largeur, hauteur, rgb, y[i], cb[i], cr[i]);
    }
    const auto octet = [](double v) {
        return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
    };
    Destination s;
    if (!destination_ouvre(chemin, s, erreur)) return false;
    // The display's rate; 16:10 is the picture's own pixels, shown 4:3 (5:6 each).
    std::fprintf(s.f, "YUV4MPEG2 W%d H%d F70086:1000 Ip A%s C420jpeg XCOLORRANGE=LIMITED\n",
                 largeur, hauteur, format.quatre_tiers ? "1:1" : "5:6");
    std::vector<unsigned char> pixels;
    const auto l = static_cast<std::size_t>(largeur), h = static_cast<std::size_t>(hauteur);
    // One frame: the full luma plane, then the cb and cr planes at half width and half height. For
    // 320x200 that is 64000 + 2 * 16000 = 96000 bytes.
    std::vector<unsigned char> plan(l * h + 2 * (l / 2) * (h / 2));
    bool ok = true;
    for (std::size_t k = 0; ok && k < angles.size(); ++k) {
        compose_image(angles[k]);
        snap_agrandit(format, pixels);
        for (std::size_t i = 0; i < l * h; ++i)
            plan[i] = octet(y[pixels[i]]);
        unsigned char* u = &plan[l * h];
        unsigned char* v = u + (l / 2) * (h / 2);
        for (std::size_t r = 0; r < h / 2; ++r) {
            for (std::size_t c = 0; c < l / 2; ++c) {
                // The top left of a 2x2 block. With l = 320, r = 1 and c = 2 it is 644, and the
                // block is 644, 645, 964 and 965.
                const std::size_t i = 2 * r * l + 2 * c;
                const unsigned char q[4] = {pixels[i], pixels[i + 1], pixels[i + l],
                                            pixels[i + l + 1]};
                double su = 0, sv = 0;
                for (const unsigned char p : q) {
                    su += cb[p];
                    sv += cr[p];
                }
                u[r * (l / 2) + c] = octet(su / 4); // sited at the centre of the four
                v[r * (l / 2) + c] = octet(sv / 4);
            }
        }
        // A failed write ends the loop at the next test, so no further frame is composed for a
        // file that is lost.
        ok = std::fputs("FRAME\n", s.f) >= 0 &&
             std::fwrite(plan.data(), 1, plan.size(), s.f) == plan.size();
    }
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
    // The 89a version is required by the extensions used below: looping, delays and transparency.
    EGifSetGifVersion(gif, true);
    const int largeur = snap_largeur(format), hauteur = snap_hauteur(format);

    ColorMapObject* couleurs = GifMakeMapObject(256, nullptr);
    // Remembered apart because a failed map allocation sets no error code in `gif` to report
    // later.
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
        // giflib keeps its own copy of the map, so this one is released whether or not the screen
        // descriptor was written.
        GifFreeMapObject(couleurs);
    }
    if (ok) { // loop for ever
        static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                               'P', 'E', '2', '.', '0'};
        // Sub-block identifier 1, then the loop count as two bytes, low byte first; a count of 0
        // means no end.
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
        // Frame 0 stores the whole image: there is no previous frame to compare with, and
        // `precedente` is still empty.
        Rectangle r{0, 0, largeur, hauteur};
        if (k > 0 && format.transparent) {
            r = enveloppe(largeur, hauteur, [&](std::size_t i) { return courante[i] != BORDURE; });
        } else if (k > 0) {
            // If nothing changed, the single corner cell from enveloppe is stored, so the frame
            // still exists and keeps its share of the time.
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
        // Rows are taken from the full-size image at the rectangle's offset, so the stride is
        // `largeur` while only r.largeur pixels are written.
        for (int y = r.haut; ok && y < r.haut + r.hauteur; ++y) {
            ok = EGifPutLine(
                     gif,
                     &courante[static_cast<std::size_t>(y) * static_cast<std::size_t>(largeur) +
                               static_cast<std::size_t>(r.gauche)],
                     r.largeur) == GIF_OK;
        }
        // Keeps the complete frame, not just its rectangle, for the next comparison. The older
        // buffer becomes `courante` and is refilled by snap_agrandit without a new allocation.
        precedente.swap(courante);
    }
    // The error must be read before EGifCloseFile, which frees `gif`.
    if (!ok) erreur = sans_memoire ? "mémoire insuffisante" : echec_gif(gif->Error);
    // The close stands first in the condition so that it runs even after a failure; `ok` then
    // keeps the earlier message from being replaced. Opened through a callback, giflib does not
    // close the stream, which is left to destination_termine.
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        ok = false;
        erreur = echec_gif(code);
    }
    return destination_termine(s, ok, erreur);
}

} // namespace toupie
