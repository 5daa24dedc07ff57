// The animations at the display's real pace, as the tools that read them see
// them (ffmpeg for the video and the PNG stream, a decoder of our own for the
// animated PNG), the frame sizes users ask for, and models of any size.
#include <sys/wait.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/affichage.h"
#include "platform/vga.h"
#include "snap/images.h"
#include "tests/snap/outils.h"
#include "tests/support/niveaux.h"

namespace toupie {
namespace {

using test::charge;
using test::Dossier;
using test::image_ici;
using test::lit_fichier;
using test::lit_png;
using test::Png;
using test::snap;
using test::TETRAEDRE;

// Pixel (x, y) of a picture `largeur` wide, in its row-after-row array.
std::size_t at(int x, int y, int largeur) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(largeur) +
           static_cast<std::size_t>(x);
}

bool ffmpeg_present() {
    return std::filesystem::exists("/usr/bin/ffmpeg") &&
           std::filesystem::exists("/usr/bin/ffprobe");
}

// Runs `commande` with sh in `d`; its stdout, and its status.
std::string coquille(const Dossier& d, const std::string& commande, int& statut) {
    const std::string c = "cd '" + d.chemin() + "' && " + commande;
    std::FILE* p = popen(c.c_str(), "r");
    std::string lu;
    if (p == nullptr) {
        statut = -1;
        return lu;
    }
    char tampon[65536];
    for (std::size_t n; (n = std::fread(tampon, 1, sizeof tampon, p)) > 0;)
        lu.append(tampon, n);
    statut = pclose(p);
    return lu;
}

const std::string SNAP = std::string("'") + TOUPIE_SNAP_BIN + "'";

// What ffprobe counts and reads of a stream's first video stream.
std::string sonde(const Dossier& d, const std::string& source, int& statut) {
    return coquille(d,
                    source + " | ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                             "stream=width,height,sample_aspect_ratio,r_frame_rate,nb_read_frames,"
                             "pix_fmt -of default=nw=1 -",
                    statut);
}

// The colour of palette index i as the PNG holds it, 8 bits a component.
std::array<double, 3> rgb_de(const Png& p, int i) {
    const png_color& c = p.palette[static_cast<std::size_t>(i)];
    return {double(c.red), double(c.green), double(c.blue)};
}

// BT.601, studio range: what a 320x200 video's samples should be.
void ycbcr_601(const std::array<double, 3>& rgb, double& y, double& cb, double& cr) {
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
    cb = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
    cr = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
}

// `toupie-snap m.asc --y4m - | ffmpeg -i - v.mp4`, nothing else typed: the
// turn's 360 frames at 70.086 a second, shown 4:3; and the first frames, as
// ffmpeg decodes the pipe, are the PNG pictures of the same angles to within
// the rounding of a sample.
TEST(SnapVideo, Y4mLuParFfmpeg) {
    if (!ffmpeg_present()) GTEST_SKIP() << "no ffmpeg";
    Dossier d;
    d.ecrit("t.asc", TETRAEDRE);
    int statut = 0;
    const std::string flux = sonde(d, SNAP + " t.asc --y4m -", statut);
    EXPECT_EQ(statut, 0);
    EXPECT_EQ(flux, "width=320\nheight=200\nsample_aspect_ratio=5:6\npix_fmt=yuv420p\n"
                    "r_frame_rate=35043/500\nnb_read_frames=360\n");
    coquille(d, SNAP + " t.asc --y4m - | ffmpeg -v error -i - v.mp4", statut);
    ASSERT_EQ(statut, 0);
    const std::string mp4 =
        coquille(d,
                 "ffprobe -v error -count_frames -show_entries "
                 "stream=display_aspect_ratio,r_frame_rate,nb_read_frames -of default=nw=1 v.mp4",
                 statut);
    EXPECT_EQ(mp4, "display_aspect_ratio=4:3\nr_frame_rate=35043/500\nnb_read_frames=360\n");

    constexpr int N = 4;
    coquille(d,
             SNAP + " t.asc --angles 0:" + std::to_string(N - 1) +
                 " --y4m - | ffmpeg -v error -i - -f rawvideo -pix_fmt yuv420p v.yuv",
             statut);
    ASSERT_EQ(statut, 0);
    ASSERT_EQ(snap({"t.asc", "--angles", "0:3", "--out", "i.png"}, d).statut, 0);
    const std::string yuv = lit_fichier(d.chemin() + "/v.yuv");
    constexpr std::size_t TAILLE = 320 * 200 * 3 / 2;
    ASSERT_EQ(yuv.size(), N * TAILLE);
    for (int k = 0; k < N; ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        const Png p = lit_png(d.chemin() + "/i-00" + std::to_string(k) + ".png");
        ASSERT_TRUE(p.lu);
        const auto* plan = reinterpret_cast<const unsigned char*>(yuv.data()) + k * TAILLE;
        double ecart = 0;
        for (int r = 0; r < 200; ++r) {
            for (int c = 0; c < 320; ++c) {
                double y = 0, cb = 0, cr = 0;
                ycbcr_601(rgb_de(p, p.index[r * 320 + c]), y, cb, cr);
                ecart = std::max(ecart, std::abs(plan[r * 320 + c] - y));
            }
        }
        for (int r = 0; r < 100; ++r) {
            for (int c = 0; c < 160; ++c) {
                double scb = 0, scr = 0;
                for (const int i : {0, 1, 320, 321}) {
                    double y = 0, cb = 0, cr = 0;
                    ycbcr_601(rgb_de(p, p.index[2 * r * 320 + 2 * c + i]), y, cb, cr);
                    scb += cb / 4;
                    scr += cr / 4;
                }
                ecart = std::max(ecart, std::abs(plan[64000 + r * 160 + c] - scb));
                ecart = std::max(ecart, std::abs(plan[80000 + r * 160 + c] - scr));
            }
        }
        EXPECT_LE(ecart, 0.51); // each sample the nearest to its exact value
    }
}

// `--angles ... --out -` is a stream of whole PNG files that image2pipe
// splits into frames, each the exact colours of the picture.
TEST(SnapVideo, FluxDePngPourImage2pipe) {
    if (!ffmpeg_present()) GTEST_SKIP() << "no ffmpeg";
    Dossier d;
    d.ecrit("t.asc", TETRAEDRE);
    int statut = 0;
    coquille(d,
             SNAP + " t.asc --angles 10:50:10 --out - | ffmpeg -v error -f image2pipe "
                    "-framerate 70.086 -i - -f rawvideo -pix_fmt rgb24 v.rgb",
             statut);
    ASSERT_EQ(statut, 0);
    const std::string rgb = lit_fichier(d.chemin() + "/v.rgb");
    ASSERT_EQ(rgb.size(), 5U * 320 * 200 * 3);
    ASSERT_TRUE(charge(d.chemin() + "/t.asc"));
    for (int k = 0; k < 5; ++k) {
        const auto image = image_ici(static_cast<std::int16_t>(10 * (k + 1)));
        int differences = 0;
        for (std::size_t i = 0; i < image.size(); ++i) {
            const auto& dac = palette_dac()[image[i]];
            for (int c = 0; c < 3; ++c)
                differences += static_cast<unsigned char>(
                                   rgb[(static_cast<std::size_t>(k) * 64000 + i) * 3 +
                                       static_cast<std::size_t>(c)]) != test::NIVEAU_8[dac[c]];
        }
        EXPECT_EQ(differences, 0) << "frame " << k;
    }
}

std::uint32_t grand(const std::string& s, std::size_t i) {
    return (std::uint32_t(static_cast<unsigned char>(s[i])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(s[i + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(s[i + 2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(s[i + 3]));
}

// An animated PNG of 8-bit palette frames, read chunk by chunk.
struct Apng {
    bool lu = false;
    std::uint32_t largeur = 0, hauteur = 0, images = 0, boucles = 1;
    bool trns = false, phys = false;
    std::vector<double> delais; // in seconds
    std::vector<std::vector<unsigned char>> vues;
};

// The rows of one frame from its zlib data, the five filters undone.
bool defiltre(const std::string& z, std::uint32_t l, std::uint32_t h,
              std::vector<unsigned char>& vue) {
    const std::size_t ll = l, hh = h;
    std::vector<unsigned char> brut((ll + 1) * hh);
    uLongf n = static_cast<uLongf>(brut.size());
    if (uncompress(brut.data(), &n, reinterpret_cast<const Bytef*>(z.data()),
                   static_cast<uLong>(z.size())) != Z_OK ||
        n != brut.size())
        return false;
    vue.assign(ll * hh, 0);
    for (std::uint32_t r = 0; r < h; ++r) {
        const unsigned f = brut[r * (ll + 1)];
        for (std::uint32_t c = 0; c < l; ++c) {
            const int x = brut[r * (l + 1) + 1 + c];
            const int a = c > 0 ? vue[r * l + c - 1] : 0, b = r > 0 ? vue[(r - 1) * l + c] : 0,
                      cc = c > 0 && r > 0 ? vue[(r - 1) * l + c - 1] : 0;
            int pred = 0;
            if (f == 1) pred = a;
            if (f == 2) pred = b;
            if (f == 3) pred = (a + b) / 2;
            if (f == 4) {
                const int p = a + b - cc, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - cc);
                pred = pa <= pb && pa <= pc ? a : (pb <= pc ? b : cc);
            }
            if (f > 4) return false;
            vue[r * l + c] = static_cast<unsigned char>(x + pred);
        }
    }
    return true;
}

Apng lit_apng(const std::string& s) {
    Apng a;
    if (s.rfind("\x89PNG\r\n\x1a\n", 0) != 0) return a;
    std::string z;
    std::size_t i = 8;
    bool avec_controle = false;
    const auto fin_image = [&] {
        if (!avec_controle) return true;
        std::vector<unsigned char> vue;
        if (!defiltre(z, a.largeur, a.hauteur, vue)) return false;
        a.vues.push_back(std::move(vue));
        z.clear();
        return true;
    };
    while (i + 12 <= s.size()) {
        const std::uint32_t n = grand(s, i);
        const std::string type = s.substr(i + 4, 4);
        const std::string d = s.substr(i + 8, n);
        if (crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(s.data() + i + 4), n + 4) !=
            grand(s, i + 8 + n))
            return a;
        i += 12 + n;
        if (type == "IHDR") {
            a.largeur = grand(d, 0);
            a.hauteur = grand(d, 4);
        } else if (type == "acTL") {
            a.images = grand(d, 0);
            a.boucles = grand(d, 4);
        } else if (type == "tRNS") {
            a.trns = true;
        } else if (type == "pHYs") {
            a.phys = true;
        } else if (type == "fcTL") {
            if (!fin_image()) return a;
            avec_controle = true;
            // Whole frames, drawn over nothing: each frame is its own picture.
            if (grand(d, 4) != a.largeur || grand(d, 8) != a.hauteur || grand(d, 12) != 0 ||
                grand(d, 16) != 0 || d[25] != 0)
                return a;
            const unsigned num = (unsigned(static_cast<unsigned char>(d[20])) << 8) |
                                 static_cast<unsigned char>(d[21]);
            unsigned den = (unsigned(static_cast<unsigned char>(d[22])) << 8) |
                           static_cast<unsigned char>(d[23]);
            a.delais.push_back(num / double(den == 0 ? 100 : den));
        } else if (type == "IDAT") {
            z += d;
        } else if (type == "fdAT") {
            z += d.substr(4);
        } else if (type == "IEND") {
            a.lu = fin_image();
            return a;
        }
    }
    return a;
}

// The turn as an animated PNG: 360 frames, each the picture at its degree
// (4:3, exact colours: the palette indices themselves), looping, with delays
// of more than the 10 ms below which browsers slow a frame to 100 ms, summing
// to the display's 360 retraces within half a millisecond; ffmpeg reads it too.
TEST(SnapVideo, ApngAuRythmeDeLAffichage) {
    Dossier d;
    d.ecrit("t.asc", TETRAEDRE);
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        std::vector<std::string> args{"t.asc", "--apng", "t.png"};
        if (transparent) args.push_back("--transparent");
        const auto r = snap(args, d);
        ASSERT_EQ(r.statut, 0) << r.erreurs;
        const Apng a = lit_apng(lit_fichier(d.chemin() + "/t.png"));
        ASSERT_TRUE(a.lu);
        EXPECT_EQ(a.largeur, 320U);
        EXPECT_EQ(a.hauteur, 240U);
        EXPECT_EQ(a.images, 360U);
        EXPECT_EQ(a.boucles, 0U);
        EXPECT_EQ(a.trns, transparent);
        EXPECT_FALSE(a.phys); // square pixels
        ASSERT_EQ(a.vues.size(), 360U);
        ASSERT_EQ(a.delais.size(), 360U);
        double somme = 0;
        for (const double t : a.delais) {
            EXPECT_GT(t, 0.010);
            somme += t;
        }
        EXPECT_NEAR(somme, 360 / 70.0863, 0.0005);
        ASSERT_TRUE(charge(d.chemin() + "/t.asc"));
        for (std::size_t k = 0; k < 360; k += 7) {
            const auto image = image_ici(static_cast<std::int16_t>(k));
            int differences = 0;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x)
                    differences +=
                        a.vues[k][at(x, y, 320)] != image[at(x, (2 * y + 1) * 200 / 480, 320)];
            EXPECT_EQ(differences, 0) << "frame " << k;
        }
    }
    if (!ffmpeg_present()) return;
    int statut = 0;
    EXPECT_EQ(coquille(d,
                       "ffprobe -v error -count_frames -show_entries stream=codec_name,"
                       "nb_read_frames -of default=nw=1 t.png",
                       statut),
              "codec_name=apng\nnb_read_frames=360\n");
}

// --size: the picture in its shape as large as fits, centred on the border;
// exact at whole factors (1600x1200 in 4:3, each pixel a block of 5 x 6); a
// pHYs chunk for the 16:10 pixels shown 4:3.
TEST(SnapTailles, ImageCentreeALEchelleExacte) {
    Dossier d;
    d.ecrit("t.asc", TETRAEDRE);
    ASSERT_TRUE(charge(d.chemin() + "/t.asc"));
    const auto image = image_ici(40);
    struct Cas {
        const char* taille;
        const char* forme;
        int x, y, l, h; // where the picture lies, worked out by hand
        bool phys;
    };
    const Cas table[] = {
        {"1920x1080", "4:3", 240, 0, 1440, 1080, false},
        {"1920x1080", "16:10", 96, 0, 1728, 1080, true},
        {"1600x1200", "4:3", 0, 0, 1600, 1200, false},
        {"1920x1200", "16:10", 0, 0, 1920, 1200, true},
        {"800x1000", "4:3", 0, 200, 800, 600, false},
        {"7x5", "16:10", 0, 0, 7, 4, true}, // 4.375 rows, to the nearest
    };
    for (const Cas& c : table) {
        SCOPED_TRACE(std::string(c.taille) + " " + c.forme);
        const auto r = snap({"t.asc", "--angle", "40", "--size", c.taille, "--aspect", c.forme,
                             "--transparent", "--out", "i.png"},
                            d);
        ASSERT_EQ(r.statut, 0) << r.erreurs;
        const Png p = lit_png(d.chemin() + "/i.png");
        ASSERT_TRUE(p.lu);
        const int l = static_cast<int>(p.largeur), h = static_cast<int>(p.hauteur);
        EXPECT_EQ(std::to_string(l) + "x" + std::to_string(h), c.taille);
        EXPECT_EQ(p.phys, c.phys ? std::make_pair(png_uint_32{6}, png_uint_32{5})
                                 : std::make_pair(png_uint_32{0}, png_uint_32{0}));
        ASSERT_FALSE(p.alpha.empty());
        EXPECT_EQ(p.alpha[0], 0);
        int differences = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < l; ++x) {
                const bool dedans = x >= c.x && x < c.x + c.l && y >= c.y && y < c.y + c.h;
                const int sx = (2 * (x - c.x) + 1) * 320 / (2 * c.l),
                          sy = (2 * (y - c.y) + 1) * 200 / (2 * c.h);
                const unsigned char attendu = dedans ? image[at(sx, sy, 320)] : 0;
                differences += p.index[at(x, y, l)] != attendu;
            }
        }
        EXPECT_EQ(differences, 0);
    }
    // Exact: each source pixel of 1600x1200 is a block of 5 columns and 6 rows.
    ASSERT_EQ(
        snap({"t.asc", "--angle", "40", "--size", "1600x1200", "--aspect", "4:3", "--out", "e.png"},
             d)
            .statut,
        0);
    const Png e = lit_png(d.chemin() + "/e.png");
    int hors_bloc = 0;
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            hors_bloc += e.index[at(x, y, 1600)] != image[at(x / 5, y / 6, 320)];
    EXPECT_EQ(hors_bloc, 0);
    // The video of a slide's size says its picture's shape.
    if (!ffmpeg_present()) return;
    int statut = 0;
    EXPECT_EQ(sonde(d, SNAP + " t.asc --angles 0:9 --size 1920x1080 --y4m -", statut),
              "width=1920\nheight=1080\nsample_aspect_ratio=5:6\npix_fmt=yuv420p\n"
              "r_frame_rate=35043/500\nnb_read_frames=10\n");
}

// A model of any size fills the picture with --fit, at every angle, and stays
// inside it: a speck of coordinates about 1 and a city of about 400.
TEST(SnapTailles, FitMetToutModeleALaTailleDeLImage) {
    Dossier d;
    for (const double taille : {0.05, 400.0}) {
        SCOPED_TRACE(taille);
        std::string m;
        const double p[4][3] = {{-1, -1, -1}, {1, -1, -1}, {0, 1, -1}, {0, 0, 1}};
        for (const auto& v : p) {
            char ligne[128];
            std::snprintf(ligne, sizeof ligne, "Vertex X:%g Y:%g Z:%g\n",
                          v[0] * taille + 3 * taille, v[1] * taille, v[2] * taille - taille);
            m += ligne;
        }
        m += "Face A:0 B:2 C:1 \nFace A:0 B:1 C:3 \nFace A:1 B:2 C:3 \nFace A:2 B:0 C:3 \n";
        d.ecrit("m.asc", m);
        int plus_haute = 0;
        for (int angle = 0; angle < 360; angle += 30) {
            ASSERT_EQ(
                snap({"m.asc", "--fit", "--angle", std::to_string(angle), "--out", "i.png"}, d)
                    .statut,
                0);
            const Png png = lit_png(d.chemin() + "/i.png");
            int haut = 200, bas = -1, gauche = 320, droite = -1;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    if (png.index[at(x, y, 320)] != 0) {
                        haut = std::min(haut, y);
                        bas = std::max(bas, y);
                        gauche = std::min(gauche, x);
                        droite = std::max(droite, x);
                    }
            ASSERT_GE(bas, 0) << angle;
            EXPECT_TRUE(haut > 0 && bas < 199 && gauche > 0 && droite < 319) << angle;
            plus_haute = std::max(plus_haute, bas - haut + 1);
        }
        EXPECT_GE(plus_haute, 120); // fills the picture, not a speck
    }
}

// A file that is no model (no vertex) or draws nothing (no face): status 1,
// said, and no picture.
TEST(SnapTailles, ModeleVideRefuse) {
    Dossier d;
    d.ecrit("passwd", "root:x:0:0:root:/root:/bin/bash\n");
    d.ecrit("sans-face.asc", "Vertex X:1 Y:2 Z:3\n");
    const std::pair<const char*, const char*> cas[] = {
        {"passwd", "toupie-snap : passwd : aucun sommet, rien à dessiner\n"},
        {"sans-face.asc", "toupie-snap : sans-face.asc : aucune face, rien à dessiner\n"},
    };
    for (const auto& [nom, message] : cas) {
        const auto r = snap({nom, "--out", "x.png"}, d);
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.erreurs, message);
        EXPECT_FALSE(std::filesystem::exists(d.chemin() + "/x.png"));
    }
}

} // namespace
} // namespace toupie
