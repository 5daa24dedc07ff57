// The options that shape the pictures: scale, 4:3 or 16:10, a transparent
// border, ranges of angles, the GIF's pace, the standard output. Each file
// is read back with libpng or giflib and compared with the frames composed here.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/affichage.h"
#include "platform/vga.h"
#include "snap/images.h"
#include "snap/options.h"
#include "tests/snap/outils.h"
#include "tests/support/niveaux.h"

namespace toupie {
namespace {

using test::charge;
using test::Dossier;
using test::Gif;
using test::image_ici;
using test::lit_fichier;
using test::lit_gif;
using test::lit_png;
using test::noms_dans;
using test::Png;
using test::snap;
using test::TETRAEDRE;

// The pixel (c, r) of a picture `largeur` x `hauteur` made from the frame:
// nearest neighbour, the source pixel under each pixel's centre.
unsigned char pixel_attendu(const std::vector<unsigned char>& image, int largeur, int hauteur,
                            int c, int r) {
    // `largeur` is a whole multiple of 320, so columns are only repeated, while rows may be
    // stretched by 6/5 for 4:3. The source row is floor((r + 1/2) * 200 / hauteur), kept in
    // integers by doubling both sides. With hauteur = 240, r = 2 gives 5 * 200 / 480 = 2 and r = 3
    // gives 7 * 200 / 480 = 2: source row 2 is shown twice. The last row, 239, gives 199, so the
    // index stays within the frame.
    const int echelle = largeur / 320;
    return image[static_cast<std::size_t>(((2 * r + 1) * 200 / (2 * hauteur)) * 320 + c / echelle)];
}

// Counts the wrong pixels instead of asserting on each, so a bad picture gives one failure with a
// number. `vue` holds ints because -1 stands for a pixel where nothing was drawn; with
// `transparent`, that is what colour 0 of the frame must have become.
int differences(const std::vector<int>& vue, const std::vector<unsigned char>& image, int largeur,
                int hauteur, bool transparent) {
    int n = 0;
    for (int r = 0; r < hauteur; ++r) {
        for (int c = 0; c < largeur; ++c) {
            const int i = pixel_attendu(image, largeur, hauteur, c, r);
            n += vue[static_cast<std::size_t>(r * largeur + c)] != (transparent && i == 0 ? -1 : i);
        }
    }
    return n;
}

TEST(SnapFormats, EchelleEtFormeDuPng) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    struct Cas {
        std::vector<std::string> options;
        png_uint_32 largeur, hauteur;
    };
    // Without --aspect a PNG keeps the frame's 320 x 200, whereas the GIFs below default to 4:3.
    // Scale applies first to both sides, then 4:3 makes the height 6/5 of that: scale 3 gives 960
    // x 600, then 720 rows. Both spellings, "--scale 3" and "--scale=3", are exercised.
    const Cas table[] = {
        {{}, 320, 200},
        {{"--aspect", "16:10"}, 320, 200},
        {{"--aspect", "4:3"}, 320, 240},
        {{"--scale", "2"}, 640, 400},
        {{"--scale=3", "--aspect=4:3"}, 960, 720},
        {{"--scale", "8", "--aspect", "16:10"}, 2560, 1600},
    };
    ASSERT_TRUE(charge(m));
    // One reference serves the whole table: scale and shape change only how the frame is written,
    // not the frame itself.
    const auto image = image_ici(30);
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << c.largeur << "x" << c.hauteur);
        std::vector<std::string> args{m, "--angle", "30", "--out", d.chemin() + "/i.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = snap(args, d);
        ASSERT_EQ(r.statut, 0) << r.erreurs;
        EXPECT_EQ(r.sortie + r.erreurs, "");
        const Png p = lit_png(d.chemin() + "/i.png");
        ASSERT_TRUE(p.lu);
        ASSERT_EQ(p.largeur, c.largeur);
        ASSERT_EQ(p.hauteur, c.hauteur);
        EXPECT_EQ(p.entrees, 256);
        EXPECT_TRUE(p.alpha.empty()); // opaque unless asked
        // Widened to int because `differences` compares with -1 too, which a byte cannot hold.
        const std::vector<int> vue(p.index.begin(), p.index.end());
        EXPECT_EQ(differences(vue, image, static_cast<int>(p.largeur), static_cast<int>(p.hauteur),
                              false),
                  0);
    }
}

// The border alone is transparent: entry 0 of tRNS is 0, every other colour
// opaque, the palette and the indices as they are.
TEST(SnapFormats, BordureTransparenteEnPng) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string png = d.chemin() + "/i.png";
    const auto r = snap({m, "--angle", "77", "--transparent", "--scale", "2", "--out", png}, d);
    ASSERT_EQ(r.statut, 0) << r.erreurs;
    const Png p = lit_png(png);
    ASSERT_TRUE(p.lu);
    // Must stop the test here: the next line reads entry 0, which an empty vector does not have.
    ASSERT_FALSE(p.alpha.empty());
    EXPECT_EQ(p.alpha[0], 0);
    // A tRNS chunk may hold fewer entries than the palette, and PNG takes the absent ones as
    // opaque; so only the entries present are checked.
    for (std::size_t i = 1; i < p.alpha.size(); ++i)
        EXPECT_EQ(p.alpha[i], 255) << i;
    ASSERT_TRUE(charge(m));
    // The file holds 8-bit levels, the DAC table its own: NIVEAU_8 translates one into the other
    // before comparing.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(p.palette[static_cast<std::size_t>(i)].red, test::NIVEAU_8[palette_dac()[i][0]]);
        EXPECT_EQ(p.palette[static_cast<std::size_t>(i)].blue, test::NIVEAU_8[palette_dac()[i][2]]);
    }
    const std::vector<int> vue(p.index.begin(), p.index.end());
    // `transparent` is false although the option was given: in a PNG the border keeps index 0 and
    // only tRNS makes it clear, so the indices must equal the frame's as they are.
    EXPECT_EQ(differences(vue, image_ici(77), 640, 400, false), 0);
}

// Transparent, every frame shows its own picture and nothing of the former
// one; opaque at another scale and shape, the usual deltas add up to the frames.
TEST(SnapFormats, GifTransparentOuAgrandi) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    struct Cas {
        std::vector<std::string> options;
        int largeur, hauteur;
        bool transparent;
    };
    // Here the default shape is 4:3: 320 x 240 at scale 1 and 960 x 720 at scale 3; 16:10 has to
    // be asked for to get 640 x 400.
    const Cas table[] = {
        {{"--transparent"}, 320, 240, true},
        {{"--transparent", "--scale", "2", "--aspect", "16:10"}, 640, 400, true},
        {{"--scale", "3"}, 960, 720, false},
    };
    ASSERT_TRUE(charge(m));
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message()
                     << c.largeur << "x" << c.hauteur << (c.transparent ? " transparent" : ""));
        std::vector<std::string> args{m, "--angles", "0:60:3", "--gif", d.chemin() + "/t.gif"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = snap(args, d);
        ASSERT_EQ(r.statut, 0) << r.erreurs;
        const Gif g = lit_gif(d.chemin() + "/t.gif");
        ASSERT_TRUE(g.lu);
        ASSERT_EQ(g.largeur, c.largeur);
        ASSERT_EQ(g.hauteur, c.hauteur);
        // 0:60:3 includes both ends: 60 / 3 + 1 = 21 frames, and frame k is at 3 * k degrees, so
        // the last, k = 20, is at 60.
        ASSERT_EQ(g.vues.size(), 21U);
        for (std::size_t k = 0; k < g.vues.size(); ++k) {
            // lit_gif reports -1 for a frame without a transparent colour, and 0 is the border's
            // index.
            EXPECT_EQ(g.transparentes[k], c.transparent ? 0 : -1);
            // `vues[k]` is the whole screen after frame k, not the rectangle stored in the file. A
            // pixel left over from frame k - 1 would therefore show up as a colour where -1 is
            // expected.
            EXPECT_EQ(differences(g.vues[k], image_ici(static_cast<std::int16_t>(3 * k)), c.largeur,
                                  c.hauteur, c.transparent),
                      0)
                << "frame " << k;
        }
    }
}

// The angles of a range, in the GIF's frames: the step leads from the first
// to the last, both included; each angle is brought into 0..359.
TEST(SnapFormats, SuitesDAngles) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    struct Cas {
        const char* serie;
        std::vector<std::int16_t> angles;
    };
    // Without a step the range moves by 1 towards its end, hence 2, 1, 0 for "2:0". A step that
    // does not land on the end stops before it: 0:10:4 gives 0, 4, 8, since 12 would pass 10.
    // Angles are reduced after stepping: 350:370:10 runs through 350, 360, 370 and becomes 350, 0,
    // 10. A range of one angle makes a GIF of one frame.
    const Cas table[] = {
        {"0:2", {0, 1, 2}},
        {"2:0", {2, 1, 0}},
        {"350:370:10", {350, 0, 10}},
        {"-10:-30:-10", {350, 340, 330}},
        {"7:7", {7}},
        {"0:10:4", {0, 4, 8}},
        {"+5:-5:-5", {5, 0, 355}},
    };
    ASSERT_TRUE(charge(m));
    for (const auto& c : table) {
        SCOPED_TRACE(c.serie);
        const auto r = snap({m, "--angles", c.serie, "--gif", d.chemin() + "/t.gif"}, d);
        ASSERT_EQ(r.statut, 0) << r.erreurs;
        const Gif g = lit_gif(d.chemin() + "/t.gif");
        ASSERT_TRUE(g.lu);
        // Guards the loop below, which indexes the frames by the expected angles.
        ASSERT_EQ(g.vues.size(), c.angles.size());
        for (std::size_t k = 0; k < c.angles.size(); ++k) {
            // Without --fps each frame lasts 2 hundredths of a second, the same delay as --fps 50.
            EXPECT_EQ(g.delais[k], 2);
            EXPECT_EQ(differences(g.vues[k], image_ici(c.angles[k]), 320, 240, false), 0)
                << "frame " << k;
        }
    }
}

// As PNG files, numbered from 0 before the extension; the files that were
// there beside them are left alone.
TEST(SnapFormats, SuiteDAnglesEnPngNumerotes) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    // A neighbour with the same stem, "tour", to show that the numbering does not sweep up names
    // that merely look alike.
    d.ecrit("tour.txt", "autre");
    const auto r = snap({m, "--angles", "10:-10:-5", "--out", d.chemin() + "/tour.png"}, d);
    ASSERT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(r.sortie + r.erreurs, "");
    EXPECT_EQ(noms_dans(d.chemin()),
              (std::set<std::string>{"t.asc", "tour.txt", "tour-000.png", "tour-001.png",
                                     "tour-002.png", "tour-003.png", "tour-004.png"}));
    ASSERT_TRUE(charge(m));
    // The range 10:-10:-5 passes through 10, 5, 0, -5, -10; the last two are brought to 355 and
    // 350.
    const std::int16_t angles[] = {10, 5, 0, 355, 350};
    for (std::size_t k = 0; k < std::size(angles); ++k) {
        const Png p = lit_png(d.chemin() + "/" + nom_numerote("tour.png", k, 5));
        ASSERT_TRUE(p.lu) << k;
        // At scale 1 and 16:10 the file's indices are the frame's own 320 x 200 bytes, so the
        // vectors are compared directly, sizes included.
        EXPECT_EQ(p.index, image_ici(angles[k])) << k;
    }
    // One that cannot be written ends the series there; those before it stay.
    for (const char* nom :
         {"tour-000.png", "tour-001.png", "tour-002.png", "tour-003.png", "tour-004.png"})
        std::filesystem::remove(d.chemin() + "/" + nom);
    // A folder holding the third name makes that write fail whoever runs the test, even root, for
    // whom file permissions would be no obstacle.
    std::filesystem::create_directory(d.chemin() + "/tour-002.png");
    const auto echec = snap({m, "--angles", "10:-10:-5", "--out", d.chemin() + "/tour.png"}, d);
    EXPECT_EQ(echec.statut, 1);
    EXPECT_EQ(echec.erreurs, "toupie-snap : impossible d'écrire « " + d.chemin() +
                                 "/tour-002.png » : c'est un dossier, et non un fichier qu'une "
                                 "image remplace\ntoupie-snap : série incomplète : 2 images sur 5 "
                                 "écrites, de « " +
                                 d.chemin() + "/tour-000.png » à « " + d.chemin() +
                                 "/tour-001.png » ; « " + d.chemin() +
                                 "/tour-002.png » et les suivantes n'ont pas été écrites\n");
    // The set shows that the series really stopped: 003 and 004 could have been written but are
    // absent, and the folder 002 is still there.
    EXPECT_EQ(noms_dans(d.chemin()), (std::set<std::string>{"t.asc", "tour.txt", "tour-000.png",
                                                            "tour-001.png", "tour-002.png"}));
    // The second file of the interrupted series is complete, not just present: index 1 is the
    // angle 5.
    EXPECT_EQ(lit_png(d.chemin() + "/tour-001.png").index, image_ici(5));
}

TEST(SnapFormats, NomsNumerotes) {
    struct Cas {
        const char* nom;
        std::size_t k, nombre;
        const char* attendu;
    };
    // The number has at least three digits, and as many as the last index needs: 1000 pictures end
    // at 999 and keep three, 1001 end at 1000 and take four, so 7 becomes 0007. Only a dot in the
    // last part of the path starts an extension: "a/b.c/tour" has none. Nor does a name's leading
    // dot, so "/d/.png" gets its number at the end.
    const Cas table[] = {
        {"tour.png", 0, 1, "tour-000.png"},     {"tour.png", 999, 1000, "tour-999.png"},
        {"tour.png", 7, 1001, "tour-0007.png"}, {"a/b.c/tour", 2, 3, "a/b.c/tour-002"},
        {"x.y.png", 1, 2, "x.y-001.png"},       {"/d/.png", 3, 3600, "/d/.png-0003"},
    };
    for (const auto& c : table)
        EXPECT_EQ(nom_numerote(c.nom, c.k, c.nombre), c.attendu) << c.nom;
}

// The pace: one frame every 100 / N hundredths, rounded; the turn is the
// viewer's, sampled that often; what is kept is said when it is not N.
TEST(SnapFormats, RythmeDuGif) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    struct Cas {
        const char* rythme;
        int centiemes;
        const char* note; // on stderr, empty when the pace is kept exactly
    };
    // The delay is a whole number of hundredths, so not every pace can be kept. 100 / 30 = 3.33
    // rounds to 3, which shows 100 / 3 = 33.33 frames a second; 100 / 7 = 14.29 rounds to 14,
    // hence 7.14. 50, 25 and 1 divide 100 exactly and must print nothing.
    const Cas table[] = {
        {"50", 2, ""},
        {"25", 4, ""},
        {"30", 3,
         "toupie-snap : le GIF montre 33,33 images par seconde et non 30 : le délai d'une image "
         "de GIF se compte en centièmes de seconde (3/100 s)\n"},
        {"7", 14,
         "toupie-snap : le GIF montre 7,14 images par seconde et non 7 : le délai d'une image de "
         "GIF se compte en centièmes de seconde (14/100 s)\n"},
        {"1", 100, ""},
    };
    ASSERT_TRUE(charge(m));
    for (const auto& c : table) {
        SCOPED_TRACE(c.rythme);
        const auto r = snap({m, "--fps", c.rythme, "--gif", d.chemin() + "/t.gif"}, d);
        ASSERT_EQ(r.statut, 0) << r.erreurs;
        EXPECT_EQ(r.erreurs, c.note);
        const Gif g = lit_gif(d.chemin() + "/t.gif");
        ASSERT_TRUE(g.lu);
        ASSERT_FALSE(g.vues.empty());
        // The whole turn: the last frame is within one step of 360 degrees.
        const double degres_par_image = 70.086 * c.centiemes / 100.0;
        // The angle the turn has reached when the last frame's time is over. At 50 frames a second
        // each step is 70.086 * 2 / 100 = 1.40 degrees, and 257 frames reach 360.24.
        const double fin = static_cast<double>(g.vues.size()) * degres_par_image;
        // The two bounds fix the number of frames from both sides: enough to close the turn, with
        // one degree of slack for angles rounded to whole degrees, and no frame that would start
        // at 360 or beyond. At 2 hundredths, 256 frames end at 358.84 and are too few; with 258
        // the last would start at 360.24.
        EXPECT_GE(fin, 360.0 - 1.0);
        EXPECT_LT(fin - degres_par_image, 360.0);
        for (std::size_t k = 0; k < g.vues.size(); ++k) {
            EXPECT_EQ(g.delais[k], c.centiemes);
            // The angle comes from the program's own function, so it is first held within one
            // degree of a steady turn; only then does it serve to compose the expected picture.
            const int angle = snap_angle_gif(static_cast<int>(k), c.centiemes);
            EXPECT_NEAR(angle, static_cast<double>(k) * degres_par_image, 1.0);
            EXPECT_EQ(differences(g.vues[k], image_ici(static_cast<std::int16_t>(angle)), 320, 240,
                                  false),
                      0)
                << "frame " << k;
        }
    }
    // With a range, the frames are its angles, each shown for the pace's delay.
    const auto r =
        snap({m, "--fps", "10", "--angles", "0:90:45", "--gif", d.chemin() + "/s.gif"}, d);
    ASSERT_EQ(r.statut, 0) << r.erreurs;
    const Gif g = lit_gif(d.chemin() + "/s.gif");
    // 100 / 10 = 10 hundredths for each of the angles 0, 45 and 90. Being an ASSERT, it also
    // guards the access to the third frame below.
    ASSERT_EQ(g.delais, (std::vector<int>{10, 10, 10}));
    EXPECT_EQ(differences(g.vues[2], image_ici(90), 320, 240, false), 0);
}

// "-" is the standard output: the same bytes as the file, into a pipe or a
// file; never onto a terminal.
TEST(SnapFormats, SortieStandard) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    for (const char* option : {"--out", "--gif"}) {
        SCOPED_TRACE(option);
        const std::string fichier = d.chemin() + "/image";
        // The reference for both comparisons below, made with the same options apart from the
        // destination.
        ASSERT_EQ(snap({m, option, fichier, "--scale", "2"}, d).statut, 0);
        // Into a file that the shell opened.
        auto r = snap({m, option, "-", "--scale", "2"}, d);
        ASSERT_EQ(r.statut, 0) << r.erreurs;
        EXPECT_EQ(r.erreurs, "");
        EXPECT_EQ(r.sortie, lit_fichier(fichier));
        // Into a pipe, read as it is written.
        int tube[2];
        ASSERT_EQ(pipe(tube), 0);
        // Forked by hand because `snap` sends the output to a file and reads it after the program
        // has ended; here it has to be read while the program runs.
        const pid_t pid = fork();
        if (pid == 0) {
            close(tube[0]);
            dup2(tube[1], 1);
            execl(TOUPIE_SNAP_BIN, TOUPIE_SNAP_BIN, m.c_str(), option, "-", "--scale", "2",
                  static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit leaves the child without running the test
            // program's exit handlers or flushing its copied buffers a second time.
            _exit(127);
        }
        // The parent must give up its writing end: while any copy of it is open, read would wait
        // for more instead of returning 0 at the end.
        close(tube[1]);
        std::string lu;
        char tampon[65536];
        // Emptied before waitpid, and not after: a pipe holds a limited amount, so a program with
        // more to write would block, and the parent would wait for it forever.
        for (ssize_t n; (n = read(tube[0], tampon, sizeof tampon)) > 0;)
            lu.append(tampon, static_cast<std::size_t>(n));
        close(tube[0]);
        int statut = 0;
        waitpid(pid, &statut, 0);
        EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << statut;
        EXPECT_EQ(lu, lit_fichier(fichier));
        // A closed standard output is a failure, said.
        r = snap({m, option, "-"}, d, "", [] { close(1); });
        EXPECT_EQ(r.statut, 1);
        // The reason is taken from strerror, since its wording belongs to the C library. EBADF is
        // what a write to a descriptor that is not open gives.
        EXPECT_EQ(r.erreurs, std::string("toupie-snap : impossible d'écrire sur la sortie "
                                         "standard : ") +
                                 std::strerror(EBADF) + "\n");
        std::filesystem::remove(fichier);
    }
    // A terminal: refused before anything is read.
    int maitre = -1, esclave = -1;
    // A pseudo-terminal, so the test needs no real one: its slave end counts as a terminal. The
    // function passed to `snap` puts it over descriptor 1 after the usual redirection, just before
    // the program starts.
    ASSERT_EQ(openpty(&maitre, &esclave, nullptr, nullptr, nullptr), 0);
    const auto r = snap({m, "--out", "-"}, d, "", [esclave] { dup2(esclave, 1); });
    close(esclave);
    close(maitre);
    // 2 is for a command line that is refused, 1 for a write that failed, as with the closed
    // output above.
    EXPECT_EQ(r.statut, 2);
    EXPECT_EQ(r.erreurs, "toupie-snap : la sortie standard est un terminal, où une image n'a pas "
                         "sa place : redirigez-la vers un fichier ou un tube\n"
                         "Essayez « toupie-snap --help ».\n");
}

TEST(SnapFormats, ValeursInvalidesStatut2EtMessage) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string png = d.chemin() + "/i.png", gif = d.chemin() + "/t.gif";
    struct Cas {
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is a fragment to be found in the error output, so the hint in brackets is
    // spelled out once and later rows may stop earlier. Among the edges: "4:3 " with a trailing
    // space is not 4:3; 0:3600 makes 3601 images, one above the limit; the extension is recognised
    // whatever its case, as in "x.Tiff".
    const Cas table[] = {
        {{m, "--out", png, "--scale", "0"}, "échelle invalide : « 0 » (un nombre entier de 1 à 8)"},
        {{m, "--out", png, "--scale", "9"}, "échelle invalide : « 9 »"},
        {{m, "--gif", gif, "--scale", "2x"}, "échelle invalide : « 2x »"},
        {{m, "--out", png, "--aspect", "3:2"}, "forme invalide : « 3:2 » (4:3 ou 16:10)"},
        {{m, "--out", png, "--aspect", "4:3 "}, "forme invalide : « 4:3  »"},
        {{m, "--gif", gif, "--fps", "0"},
         "rythme invalide : « 0 » (un nombre entier d'images par seconde, de 1 à 50)"},
        {{m, "--gif", gif, "--fps", "51"}, "rythme invalide : « 51 »"},
        {{m, "--gif", gif, "--fps", "12.5"}, "rythme invalide : « 12.5 »"},
        {{m, "--out", png, "--fps", "25"}, "--fps ne va qu'avec --gif"},
        {{m, "--out", png, "--angles", "5"},
         "angles invalides : « 5 » (DEBUT:FIN ou DEBUT:FIN:PAS, en degrés entiers)"},
        {{m, "--out", png, "--angles", "1:2:3:4"}, "angles invalides : « 1:2:3:4 »"},
        {{m, "--out", png, "--angles", "1::3"}, "angles invalides : « 1::3 »"},
        {{m, "--out", png, "--angles", "0:10:-1"},
         "angles invalides : « 0:10:-1 » (le pas doit mener de DEBUT à FIN)"},
        {{m, "--gif", gif, "--angles", "0:10:0"}, "(le pas doit mener de DEBUT à FIN)"},
        // A step the other way, larger than the range.
        {{m, "--out", png, "--angles", "3:0:5"}, "« 3:0:5 » (le pas doit mener de DEBUT à FIN)"},
        {{m, "--out", png, "--angles", "0:3:-5"}, "« 0:3:-5 » (le pas doit mener de DEBUT à FIN)"},
        {{m, "--gif", gif, "--angles", "0:3600"}, "« 0:3600 » (3601 images, 3600 au plus)"},
        {{m, "--gif", gif, "--angles", "0:99999999999"}, "angles invalides"},
        {{m, "--out", png, "--angles", "0:1", "--angle", "3"},
         "--angle et --angles ne vont pas ensemble"},
        {{m, "--out", png, "--transparent=oui"}, "--transparent ne prend pas de valeur"},
        {{m, "--out", png, "--scale"}, "--scale demande une valeur"},
        {{m, "--out", png, "--scale", "2", "--scale", "2"}, "--scale est donné deux fois"},
        {{m, "--out", d.chemin() + "/x.jpg"},
         "« " + d.chemin() + "/x.jpg » a l'extension d'un JPEG, mais --out écrit un PNG"},
        {{m, "--out", d.chemin() + "/x.Tiff"}, "a l'extension d'un TIFF, mais --out écrit un PNG"},
        {{m, "--angles", "0:3", "--out", d.chemin() + "/x.webp"}, "a l'extension d'un WebP"},
        {{m, "--gif", d.chemin() + "/x.jpeg"}, "a l'extension d'un JPEG, mais --gif écrit un GIF"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.message);
        const auto r = snap(c.args, d);
        EXPECT_EQ(r.statut, 2);
        EXPECT_NE(r.erreurs.find("toupie-snap : "), std::string::npos);
        EXPECT_NE(r.erreurs.find(c.message), std::string::npos) << r.erreurs;
        EXPECT_EQ(r.sortie, "");
        // A refusal comes before any writing: the model is still the only name in the folder.
        EXPECT_EQ(noms_dans(d.chemin()), std::set<std::string>{"t.asc"});
    }
}

// Every option is told of in the help and in the manual page, with its value.
TEST(SnapFormats, ChaqueOptionDansLAideEtLeManuel) {
    Dossier d;
    const auto r = snap({"--help"}, d);
    ASSERT_EQ(r.statut, 0);
    // The page is found from the models' folder, whose parent also holds "packaging", so the test
    // does not depend on the directory it is started from.
    const std::string manuel =
        lit_fichier(std::filesystem::path(TOUPIE_MODELS_DIR).parent_path().string() +
                    "/packaging/toupie-snap.1.in");
    ASSERT_FALSE(manuel.empty());
    struct Cas {
        const char* aide;   // its line in the help
        const char* manuel; // its entry in the page
    };
    // From the program's own list: a new option cannot be left out of either.
    const auto options = options_snap();
    // A lower bound, so that an empty or shortened list cannot let the loop below pass without
    // checking anything.
    ASSERT_GE(options.size(), 14U);
    for (const OptionSnap& o : options) {
        SCOPED_TRACE(o.nom);
        std::string aide = o.court != 0 ? std::string("  -") + static_cast<char>(o.court) + ", --"
                                        : std::string("  --");
        aide += o.nom;
        if (o.valeur != nullptr) aide += std::string(" ") + o.valeur;
        // The space or line end required after the text keeps a longer word that merely begins the
        // same from being taken for this option.
        EXPECT_TRUE(r.sortie.find(aide + " ") != std::string::npos ||
                    r.sortie.find(aide + "\n") != std::string::npos);
        // The roff source is matched exactly, with its escaped hyphens: an entry opens with .TP,
        // then .BR for a short and a long name, .BI for a long name with a value, .B for a long
        // name alone. Changing the page's macros or quotes means changing these strings.
        std::string entree = ".TP\n";
        if (o.court != 0) {
            entree += std::string(".BR \\-") + static_cast<char>(o.court) + " \", \" \\-\\-" +
                      o.nom + "\n";
        } else if (o.valeur != nullptr) {
            entree += std::string(".BI \\-\\-") + o.nom + " \" " + o.valeur + "\"\n";
        } else {
            entree += std::string(".B \\-\\-") + o.nom + "\n";
        }
        EXPECT_NE(manuel.find(entree), std::string::npos) << entree;
        // Its first words in the help are the table's.
        const std::string premiers(o.aide, std::strcspn(o.aide, "\n"));
        EXPECT_NE(r.sortie.find(premiers), std::string::npos);
    }
}

} // namespace
} // namespace toupie
