// toupie-snap driven as a user drives it: arguments, messages, exit status,
// and the PNG and GIF files it writes, checked against the frames composed here.
#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/image.h"
#include "model/asc.h"
#include "platform/vga.h"
#include "render/tampon.h"
#include "snap/images.h"
#include "tests/snap/outils.h"
#include "tests/support/niveaux.h"
#include "tests/support/terminal.h"

namespace toupie {
namespace {

using test::charge;
using test::Dossier;
using test::est_gif;
using test::est_png;
using test::image_ici;
using test::lit_fichier;
using test::lit_png;
using test::noms_dans;
using test::Png;
using test::snap;
using test::TETRAEDRE;

// The trailing --out has no value, which alone is a usage error with status 2, and modele.asc is
// not created here. The help must win over both: status 0, the text on the standard output and
// nothing on stderr.
TEST(SnapArguments, AideSurLaSortieStandard) {
    Dossier d;
    for (const char* option : {"--help", "-h"}) {
        const auto r = snap({"modele.asc", option, "--out"}, d);
        EXPECT_EQ(r.statut, 0);
        EXPECT_NE(r.sortie.find("Usage : toupie-snap FICHIER.asc [--angle A] --out IMAGE.png"),
                  std::string::npos);
        EXPECT_NE(r.sortie.find("--gif TOUR.gif"), std::string::npos);
        EXPECT_EQ(r.erreurs, "");
    }
}

// The version, from the build: three numbers; like the help it wins over any
// fault in the other arguments.
TEST(SnapArguments, VersionSurLaSortieStandard) {
    Dossier d;
    // The second row piles up an unknown option and an --out without its value. Either fault alone
    // gives status 2, so status 0 here shows that --version is honoured wherever it stands among
    // the arguments.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"modele.asc", "--vite", "--version", "--out"}}) {
        const auto r = snap(args, d);
        EXPECT_EQ(r.statut, 0);
        // regex_match must consume the whole output, not find a part of it. As the dot does not
        // match a newline, the last group asks for at least one full line after the licence line,
        // and for a newline at the very end.
        EXPECT_TRUE(std::regex_match(r.sortie, std::regex("toupie-snap [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                          "Copyright \\(C\\) [0-9]{4} .*\n"
                                                          "Licence MIT[^\n]*\n(.*\n)+")))
            << r.sortie;
        EXPECT_EQ(r.erreurs, "");
    }
}

// /dev/full opens normally and then fails each write with ENOSPC, so the loss shows only if the
// program checks the result of writing to its standard output. The status is 1, a failure at run
// time, and not the 2 of a wrong command line.
TEST(SnapArguments, LAideOuLaVersionQuiNePeutEtreEcriteEstUnEchec) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Dossier d;
    // The first element spells out std::pair because the list's element type is deduced from it;
    // the second, a bare pair of braces, takes that type.
    for (const auto& [option, quoi] :
         {std::pair{"--help", "l'aide"}, {"--version", "la version"}}) {
        const auto r = snap({option}, d, "/dev/full");
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.erreurs, std::string("toupie-snap : impossible d'écrire ") + quoi + " : " +
                                 std::strerror(ENOSPC) + "\n");
    }
}

// --option=valeur as well as --option valeur, and -- before a file name that
// starts with a dash.
TEST(SnapArguments, FormesUsuellesDesOptions) {
    Dossier d;
    // Both files hold the same model, so whichever of them a row reads, the picture must equal the
    // reference byte for byte.
    d.ecrit("-t.asc", TETRAEDRE);
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string reference = d.chemin() + "/ref.png";
    ASSERT_EQ(snap({m, "--angle", "30", "--out", reference}, d).statut, 0);
    const auto attendue = lit_fichier(reference);
    struct Cas {
        std::vector<std::string> args;
        std::string png;
    };
    // Besides the spellings, the rows move the model before, after and between the options. The
    // second one gives -330, which is 30 once a full turn is added (-330 + 360), hence the same
    // picture as the reference.
    const Cas table[] = {
        {{m, "--angle=30", "--out=" + d.chemin() + "/a.png"}, d.chemin() + "/a.png"},
        {{"--angle=-330", "--out", d.chemin() + "/b.png", m}, d.chemin() + "/b.png"},
        {{"--out", d.chemin() + "/c.png", "--angle", "30", "--", d.chemin() + "/-t.asc"},
         d.chemin() + "/c.png"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.png);
        const auto r = snap(c.args, d);
        EXPECT_EQ(r.statut, 0) << r.erreurs;
        EXPECT_EQ(r.sortie + r.erreurs, "");
        // Whole files are compared, not just pixels: anything in the PNG that varied from run to
        // run, such as a time of writing, would break this test.
        EXPECT_EQ(lit_fichier(c.png), attendue);
    }
    // After --, even --help is a file name.
    const auto r = snap({"--out", d.chemin() + "/e.png", "--", "--help"}, d);
    // No file of that name exists, so the program fails as for any unreadable model, with status
    // 1. Status 0 and a text on stdout would mean that --help was still taken as an option.
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie, "");
    EXPECT_NE(r.erreurs.find("--help"), std::string::npos) << r.erreurs;
}

TEST(SnapArguments, ArgumentsInvalidesStatut2EtMessage) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    // The rows share this one output path and none of them may create it, so finding the file
    // after a row means that the row wrote before its arguments were fully checked.
    const std::string png = d.chemin() + "/i.png";
    struct Cas {
        std::vector<std::string> args;
        // Searched for anywhere in stderr, so a row holds only the telling part of the message,
        // and the text around it may change freely.
        const char* message;
    };
    // An empty value is a value: both a separate empty argument and --angle= give an invalid
    // angle, whereas --angle as the last word gives a missing value. An unknown option is named
    // without what follows its equals sign, so --vite=3 is reported as --vite. The very long
    // number covers an angle too large for the integer types.
    const Cas table[] = {
        {{}, "Usage : toupie-snap"},
        {{m}, "il faut --out IMAGE.png, --gif TOUR.gif, --apng TOUR.png ou --y4m -"},
        {{"--out", png}, "il manque le fichier modèle"},
        {{m, "--out"}, "--out demande une valeur"},
        {{m, "--out", png, "--angle"}, "--angle demande une valeur"},
        {{m, "--out", png, "--out", png}, "--out est donné deux fois"},
        {{m, "--out", png, "--gif", png}, "--out et --gif ne vont pas ensemble"},
        {{m, "--gif", png, "--angle", "3"}, "--angle ne va qu'avec --out"},
        {{m, "--out", png, "--angle", "abc"}, "angle invalide : « abc »"},
        {{m, "--out", png, "--angle", "12x"}, "angle invalide : « 12x »"},
        {{m, "--out", png, "--angle", ""}, "angle invalide : «  »"},
        {{m, "--out", png, "--angle", "99999999999999999999999"}, "angle invalide"},
        // The same rule at both ends: nothing before or after the number.
        {{m, "--out", png, "--angle", " 5"}, "angle invalide : «  5 »"},
        {{m, "--out", png, "--angle", "5 "}, "angle invalide : « 5  »"},
        {{m, "--out", png, "--angle", "\t5"}, "angle invalide : « \t5 »"},
        {{m, "--out", png, "--angle", "5\n"}, "angle invalide : « 5\n »"},
        {{m, "--out", png, "--angle", "+ 5"}, "angle invalide : « + 5 »"},
        {{m, "--out", png, "--angle", "-"}, "angle invalide : « - »"},
        {{m, "--out", png, "--angle", "0x10"}, "angle invalide : « 0x10 »"},
        {{m, "--out", png, "--vite"}, "option inconnue : --vite"},
        {{m, "--out", png, "--vite=3"}, "option inconnue : --vite"},
        {{m, "--out", png, "-x"}, "option inconnue : -x"},
        {{m, "--out", png, "--help=oui"}, "--help ne prend pas de valeur"},
        {{m, "--out", png, "--version=2"}, "--version ne prend pas de valeur"},
        {{m, "--out=" + png, "--out=" + png}, "--out est donné deux fois"},
        {{m, "--out", png, "--angle="}, "angle invalide : «  »"},
        {{m, "--out", png, "--", m}, "un seul fichier modèle à la fois"},
        {{m, m, "--out", png}, "un seul fichier modèle à la fois"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.message);
        const auto r = snap(c.args, d);
        EXPECT_EQ(r.statut, 2);
        EXPECT_NE(r.erreurs.find(c.message), std::string::npos) << r.erreurs;
        EXPECT_EQ(r.sortie, "");
        EXPECT_FALSE(std::filesystem::exists(png));
    }
}

TEST(SnapArguments, ModeleIllisibleOuRefuseMessageDuLecteur) {
    Dossier d;
    // Builds a model of 76 vertices, numbered 0 to 75, and no face, which the reader must refuse.
    // The reason is not written here: the test takes it from the reader itself further down.
    std::string trop = "Named object: \"x\"\n";
    for (int i = 0; i < 76; ++i)
        trop += "Vertex " + std::to_string(i) + ": X:0 Y:0 Z:" + std::to_string(i) + "\n";
    const std::string refuse = d.ecrit("trop.asc", trop);
    const std::string png = d.chemin() + "/i.png";
    for (const std::string& modele : {d.chemin() + "/absent.asc", refuse}) {
        SCOPED_TRACE(modele);
        const auto r = snap({modele, "--out", png}, d);
        EXPECT_EQ(r.statut, 1);
        char attendu[512] = "";
        // The expected text comes from calling the reader in this process on the same path. The
        // test thus checks that the program passes the message on unchanged between its prefix and
        // a newline, and rewording it in the reader needs no change here.
        EXPECT_NE(lireASC(modele.c_str(), attendu, sizeof attendu), Lecture::ok);
        EXPECT_EQ(r.erreurs, std::string("toupie-snap : ") + attendu + "\n");
        EXPECT_FALSE(std::filesystem::exists(png));
    }
}

// Two moments of failure are covered: the file cannot be created because its folder is absent
// (ENOENT), and the device opens but refuses the data (ENOSPC). Both give status 1 and name the
// output as it was typed.
TEST(SnapArguments, ImageImpossibleAEcrire) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string dossier_absent = d.chemin() + "/absent/i.png";
    auto r = snap({m, "--out", dossier_absent}, d);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.erreurs, "toupie-snap : impossible d'écrire « " + dossier_absent +
                             " » : " + std::strerror(ENOENT) + "\n");
    if (std::filesystem::exists("/dev/full")) { // a disk that is full: the failure is seen
        for (const char* option : {"--out", "--gif"}) {
            r = snap({m, option, "/dev/full"}, d);
            EXPECT_EQ(r.statut, 1) << option;
            EXPECT_EQ(r.erreurs, std::string("toupie-snap : impossible d'écrire « /dev/full » : ") +
                                     std::strerror(ENOSPC) + "\n");
        }
    }
}

// The name of the output says the other format: refused before anything is
// written. No extension, or another one, is the user's choice.
TEST(SnapArguments, ExtensionDeLAutreFormat) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    struct Cas {
        const char* option;
        const char* nom;
        const char* message; // empty: accepted
    };
    // Only the last extension counts, in any mix of case: i.png.Gif is refused for --out while
    // i.gif.png is accepted. The name gif has no dot, hence no extension, and passes. DIR stands
    // for the test's folder, which is known only at run time.
    const Cas table[] = {
        {"--out", "i.gif", "« DIR/i.gif » a l'extension d'un GIF, mais --out écrit un PNG"},
        {"--out", "i.GIF", "« DIR/i.GIF » a l'extension d'un GIF, mais --out écrit un PNG"},
        {"--out", "i.png.Gif", "a l'extension d'un GIF"},
        {"--gif", "t.png", "« DIR/t.png » a l'extension d'un PNG, mais --gif écrit un GIF"},
        {"--gif", "t.PNG", "a l'extension d'un PNG"},
        {"--out", "image", ""},
        {"--out", "image.img", ""},
        {"--out", "i.gif.png", ""},
        {"--out", "gif", ""},
        {"--gif", "tour", ""},
        {"--gif", "t.png.gif", ""},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(std::string(c.option) + " " + c.nom);
        const std::string chemin = d.chemin() + "/" + c.nom;
        const auto r = snap({m, c.option, chemin}, d);
        if (*c.message != '\0') {
            std::string message = c.message;
            // Rows that quote only a fragment of the message have no DIR in them and are searched
            // for as they are.
            if (message.find("DIR") != std::string::npos)
                message.replace(message.find("DIR"), 3, d.chemin());
            EXPECT_EQ(r.statut, 2);
            EXPECT_NE(r.erreurs.find(message), std::string::npos) << r.erreurs;
            EXPECT_FALSE(std::filesystem::exists(chemin));
        } else {
            EXPECT_EQ(r.statut, 0) << r.erreurs;
            EXPECT_TRUE(std::string(c.option) == "--out" ? est_png(chemin) : est_gif(chemin));
        }
        // The model counts for one and an accepted output for one more, so the folder must hold 1
        // name after a refusal and 2 after a success. A temporary file left behind would make it
        // one too many.
        EXPECT_EQ(noms_dans(d.chemin()).size(), 1 + std::filesystem::exists(chemin));
        // Gives the next row a folder with only the model in it. Removing a file that a refused
        // row did not create is not an error.
        std::filesystem::remove(chemin);
    }
}

// An output that is the model itself, by its name, through a link or a hard
// link, is refused and the model stays as it was.
TEST(SnapArguments, LImageNEcrasePasLeModele) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    // Relative targets are resolved from the folder of the link. With the lines below, lien2 leads
    // to lien.asc, which leads to t.asc, while dur.asc is a second name of the same file with no
    // link to follow.
    std::filesystem::create_symlink("t.asc", d.chemin() + "/lien.asc");
    std::filesystem::create_hard_link(m, d.chemin() + "/dur.asc");
    std::filesystem::create_symlink("lien.asc", d.chemin() + "/lien2");
    struct Cas {
        std::string modele, option, image;
    };
    const std::string dir = d.chemin() + "/";
    // The model or the output, or both, may be an alias. The last row leaves the folder by .. and
    // enters it again by its name, so the two paths differ as text yet reach one file: comparing
    // strings would miss this row, and following links alone would miss dur.asc.
    const Cas table[] = {
        {m, "--gif", m},
        {m, "--out", m},
        {m, "--gif", dir + "lien.asc"},
        {m, "--out", dir + "lien2"},
        {dir + "lien.asc", "--out", m},
        {m, "--gif", dir + "dur.asc"},
        {m, "--out",
         dir + "../" + std::filesystem::path(d.chemin()).filename().string() + "/t.asc"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.option + " " + c.image);
        const auto r = snap({c.modele, c.option, c.image}, d);
        EXPECT_EQ(r.statut, 2);
        EXPECT_NE(r.erreurs.find("« " + c.image + " » est le fichier modèle lui-même"),
                  std::string::npos)
            << r.erreurs;
        // Compared after each row, since the rows share one model: an overwrite by one of them
        // would otherwise spoil the rows after it.
        EXPECT_EQ(lit_fichier(m), TETRAEDRE);
        EXPECT_TRUE(std::filesystem::is_symlink(dir + "lien.asc"));
        // The exact set of names shows both that no link was removed and that no temporary file
        // was added.
        EXPECT_EQ(noms_dans(d.chemin()),
                  (std::set<std::string>{"t.asc", "lien.asc", "dur.asc", "lien2"}));
    }
}

// Through a link, or a chain of them, the picture replaces the file at the end
// of it, which keeps its mode; the links stay links. A dangling link gets its
// file, with the mode a new file gets. Nothing else is left in the folders.
TEST(SnapFichiers, EcritureAuBoutDesLiens) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string dir = d.chemin() + "/";
    std::filesystem::create_directory(dir + "images");
    const std::string reference = dir + "ref.png";
    // This PNG gives the expected bytes for each --out row. It is deleted once read, as only its
    // contents are needed.
    ASSERT_EQ(snap({m, "--out", reference}, d).statut, 0);
    const std::string attendue = lit_fichier(reference);
    std::filesystem::remove(reference);
    struct Cas {
        const char* nom;
        const char* option;
        const char* vers;           // the link's target, when the output is a link
        const char* ancien;         // the target's former contents, when it exists
        mode_t mode;                // of the former file
        std::set<std::string> noms; // of the images folder afterwards
    };
    // Run in the child, so the test's own mask is untouched. A file created with the usual 0666
    // then gets 0666 & ~027 = 0640, the mode expected below when there was no former file.
    const auto umask_027 = [] { umask(027); };
    // Two of the former modes hold bits that this mask would clear: 0604 would become 0600 and
    // 0660 would become 0640. Finding them intact shows that the mode was carried over from the
    // former file and not left to the mask.
    const Cas table[] = {
        {"images/i.png", "--out", nullptr, nullptr, 0, {"i.png"}},
        {"images/i.png", "--out", nullptr, "ancien", 0604, {"i.png"}},
        {"via.png", "--out", "images/i.png", "ancien", 0600, {"i.png"}},
        {"via.gif", "--gif", "images/i.gif", "ancien", 0640, {"i.gif"}},
        {"via.png", "--out", "images/neuf.png", nullptr, 0, {"neuf.png"}},
        {"via.png", "--out", "chaine", "ancien", 0660, {"i.png"}}, // chaine -> images/i.png
    };
    for (const auto& c : table) {
        SCOPED_TRACE(std::string(c.option) + " " + c.nom +
                     (c.vers ? std::string(" -> ") + c.vers : ""));
        // Each row starts from an empty images folder and without the links of the row before;
        // several rows reuse the name via.png, and creating a link over an existing one would
        // throw.
        std::filesystem::remove_all(dir + "images");
        std::filesystem::create_directory(dir + "images");
        std::filesystem::remove(dir + c.nom);
        std::filesystem::remove(dir + "chaine");
        // From here on cible is the file that must receive the picture: the output itself, the
        // link's target, or, for the chain, the file at the end of both links.
        std::string cible = dir + c.nom;
        if (c.vers != nullptr) {
            std::filesystem::create_symlink(c.vers, dir + c.nom);
            cible = dir + c.vers;
            if (std::string(c.vers) == "chaine") {
                std::filesystem::create_symlink("images/i.png", dir + "chaine");
                cible = dir + "images/i.png";
            }
        }
        if (c.ancien != nullptr) {
            d.ecrit(cible.substr(dir.size()), c.ancien);
            // Set after the file is written, because the mode given at creation is subject to the
            // mask of the test process.
            ASSERT_EQ(chmod(cible.c_str(), c.mode), 0);
        }
        const auto r = snap({m, c.option, dir + c.nom}, d, "", umask_027);
        ASSERT_EQ(r.statut, 0) << r.erreurs;
        EXPECT_EQ(r.erreurs, "");
        if (std::string(c.option) == "--out")
            EXPECT_EQ(lit_fichier(cible), attendue);
        else
            EXPECT_TRUE(est_gif(cible));
        struct stat st = {};
        ASSERT_EQ(stat(cible.c_str(), &st), 0);
        // The mask 07777 drops the file type bits and keeps the permissions with the setuid,
        // setgid and sticky bits, so a stray special bit would show as well.
        EXPECT_EQ(st.st_mode & 07777, c.ancien != nullptr ? c.mode : 0640)
            << std::oct << st.st_mode;
        if (c.vers != nullptr) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir + c.nom));
            // Reading the link back also catches a link that was replaced by another one, for
            // instance one pointing straight at the final file.
            EXPECT_EQ(std::filesystem::read_symlink(dir + c.nom), c.vers);
        }
        EXPECT_EQ(noms_dans(dir + "images"), c.noms);
    }
}

// A write that fails (here the file size limit: EFBIG, or the default SIGXFSZ
// that kills) leaves the target and the link as they were, and no temporary file.
TEST(SnapFichiers, EcritureEnEchecLaCibleResteEntiere) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string dir = d.chemin() + "/";
    std::filesystem::create_symlink("cible", dir + "via");
    // Ignoring SIGXFSZ turns a write beyond the limit into an EFBIG error that the program can
    // report. With the default action the process dies at that write and has no chance to clean up
    // after it.
    for (const bool tue : {false, true}) {
        for (const char* option : {"--out", "--gif"}) {
            SCOPED_TRACE(std::string(option) + (tue ? ", killed by SIGXFSZ" : ""));
            // Rewritten at each pass, so that a target damaged by one case is not taken for the
            // fault of the next.
            d.ecrit("cible", "ancien");
            const auto limite = [tue] {
                // The palette alone takes 256 x 3 = 768 bytes, so both formats cross the 512-byte
                // limit. The core limit of 0 matters because SIGXFSZ dumps core by default, and a
                // core file could appear among the names checked below.
                const rlimit taille{512, 512}, coeur{0, 0}; // less than the palette alone
                setrlimit(RLIMIT_FSIZE, &taille);
                setrlimit(RLIMIT_CORE, &coeur);
                // Both the limits and an ignored or default signal action survive the exec, which
                // is why they can be set here for the program.
                signal(SIGXFSZ, tue ? SIG_DFL : SIG_IGN);
            };
            const auto r = snap({m, option, dir + "via"}, d, "", limite);
            if (tue) {
                // A killed process has no exit status, so only the signal is checked in this
                // branch.
                EXPECT_EQ(r.signal, SIGXFSZ);
            } else {
                EXPECT_EQ(r.statut, 1);
                EXPECT_EQ(r.erreurs, "toupie-snap : impossible d'écrire « " + dir +
                                         "via » : " + std::strerror(EFBIG) + "\n");
            }
            EXPECT_EQ(lit_fichier(dir + "cible"), "ancien");
            EXPECT_TRUE(std::filesystem::is_symlink(dir + "via"));
            EXPECT_EQ(noms_dans(d.chemin()), (std::set<std::string>{"t.asc", "via", "cible"}));
        }
    }
}

// A full disk, for real: a small tmpfs holds the target, the link is outside
// it. The PNG fits and replaces the target (the temporary file was beside it,
// or the rename would cross file systems); the GIF does not fit.
TEST(SnapFichiers, DisquePleinSurUnTmpfs) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string petit = d.chemin() + "/petit";
    std::filesystem::create_directory(petit);
    // Mounting needs a privilege that an ordinary user or a container often lacks; the test is
    // then skipped and not failed.
    if (mount("toupie", petit.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
    }
    // Unmounts on every way out of the test, a failed ASSERT included. Being declared after d, it
    // is destroyed before it, so the mount is gone by the time d ends. MNT_DETACH detaches the
    // file system even if something in it is still open.
    struct Demontage {
        std::string chemin;
        ~Demontage() { umount2(chemin.c_str(), MNT_DETACH); }
    } demontage{petit};
    std::filesystem::create_symlink(petit + "/i.png", d.chemin() + "/via.png");
    std::filesystem::create_symlink(petit + "/t.gif", d.chemin() + "/via.gif");
    // Written after the mount on purpose: files placed in the folder earlier would be hidden by
    // the tmpfs and the program would find no former target.
    d.ecrit("petit/i.png", "ancien");
    d.ecrit("petit/t.gif", "ancien");

    auto r = snap({m, "--out", d.chemin() + "/via.png"}, d);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_TRUE(est_png(petit + "/i.png"));
    r = snap({m, "--gif", d.chemin() + "/via.gif"}, d);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.erreurs, "toupie-snap : impossible d'écrire « " + d.chemin() +
                             "/via.gif » : " + std::strerror(ENOSPC) + "\n");
    // The former contents must survive although the disk filled up half way, which holds only if
    // the new data goes to another file until it is complete.
    EXPECT_EQ(lit_fichier(petit + "/t.gif"), "ancien");
    EXPECT_TRUE(std::filesystem::is_symlink(d.chemin() + "/via.gif"));
    EXPECT_EQ(noms_dans(petit), (std::set<std::string>{"i.png", "t.gif"}));
}

// --- The files ---

// FNV-1a, 64 bits: the golden digest of a frame's 64000 indices.
std::uint64_t empreinte(const std::vector<unsigned char>& octets) {
    // The starting value is also the result for an empty vector. The product below wraps modulo
    // 2^64, which is well defined for an unsigned type and is part of the algorithm. The order,
    // first the exclusive or and then the product, must stay, or the stored digests no longer
    // match.
    std::uint64_t h = 14695981039346656037ULL;
    for (const unsigned char o : octets) {
        h ^= o;
        h *= 1099511628211ULL;
    }
    return h;
}

TEST(SnapPng, IndexEtPaletteDeLImage) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string png = d.chemin() + "/i.png";
    const auto r = snap({m, "--angle", "30", "--out", png}, d);
    ASSERT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(r.sortie + r.erreurs, "");
    const Png p = lit_png(png);
    ASSERT_TRUE(p.lu);
    EXPECT_EQ(p.entrees, 256);
    // Telling entries of the shading palette, each 6-bit v shown as (v << 2) | (v >> 4).
    struct Entree {
        int i;
        png_byte r, g, b;
    };
    // Worked from the 6-bit levels: 1 gives 4, 6 gives 24, 43 gives 172 | 2 = 174, 62 gives 248 |
    // 3 = 251 and 63 gives 252 | 3 = 255, so the full level reaches full white. These fixed
    // numbers do not depend on the table used in the loop below.
    for (const Entree e : {Entree{0, 0, 0, 0},
                           {4, 0, 0, 4},
                           {20, 0, 0, 24},
                           {191, 0, 0, 251},
                           {192, 0, 0, 255},
                           {200, 32, 32, 255},
                           {235, 174, 174, 255},
                           {255, 255, 255, 255}}) {
        EXPECT_EQ(p.palette[static_cast<std::size_t>(e.i)].red, e.r) << e.i;
        EXPECT_EQ(p.palette[static_cast<std::size_t>(e.i)].green, e.g) << e.i;
        EXPECT_EQ(p.palette[static_cast<std::size_t>(e.i)].blue, e.b) << e.i;
    }
    // Loads the same model into this process; it has to come before image_ici, which composes the
    // frame expected below.
    ASSERT_TRUE(charge(m));
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            const png_byte v = c == 0 ? p.palette[static_cast<std::size_t>(i)].red
                                      : (c == 1 ? p.palette[static_cast<std::size_t>(i)].green
                                                : p.palette[static_cast<std::size_t>(i)].blue);
            EXPECT_EQ(v, test::NIVEAU_8[palette_dac()[i][c]]) << i;
        }
    }
    const auto attendue = image_ici(30);
    EXPECT_EQ(p.index, attendue); // the indices of virtuel, unchanged
    // Two blank pictures would be equal too. Asking for more than 1000 lit pixels out of 320 x 200
    // = 64000 makes the comparison above mean something.
    EXPECT_GT(
        std::count_if(attendue.begin(), attendue.end(), [](unsigned char c) { return c != 0; }),
        1000);
}

TEST(SnapPng, LAngleEstRameneEntre0Et359) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    // The angle is part of the file name, as in a-90.png, so each call writes its own file and
    // none reads the picture of another.
    const auto image = [&](const char* angle) {
        const std::string png = d.chemin() + "/a" + angle + ".png";
        EXPECT_EQ(snap({m, "--out", png, "--angle", angle}, d).statut, 0);
        return lit_png(png).index;
    };
    const auto defaut = [&] {
        const std::string png = d.chemin() + "/defaut.png";
        EXPECT_EQ(snap({m, "--out", png}, d).statut, 0);
        return lit_png(png).index;
    }();
    EXPECT_EQ(image("0"), defaut);
    EXPECT_EQ(image("360"), defaut);
    EXPECT_EQ(image("-90"), image("270"));
    EXPECT_EQ(image("361"), image("1"));
    // Guards the equalities above: they would all hold if --angle were ignored, or if each read
    // had failed and returned an empty vector.
    EXPECT_NE(image("1"), defaut);
}

// Golden frames of the six models: any change to a picture shows here. When a
// change is meant, check the new pictures (tools/images.sh) before updating.
struct Doree {
    const char* modele;
    std::int16_t angle;
    std::uint64_t empreinte;
};

// Each model is taken at the same four angles. A digest covers the palette indices only, so a
// change of colours with the same indices does not show here.
const Doree dorees[] = {
    {"cube.asc", 0, 0x1d0194dc804f9e1cULL},       {"cube.asc", 45, 0xb390aa72f5b34bb3ULL},
    {"cube.asc", 137, 0xbd37a8fbb2d3374dULL},     {"cube.asc", 300, 0xcf3800de5eb5286cULL},
    {"torus.asc", 0, 0x021ab034e366fa15ULL},      {"torus.asc", 45, 0x6d83b7b57d4c1b93ULL},
    {"torus.asc", 137, 0x6917bb60983f0607ULL},    {"torus.asc", 300, 0xf446accfbe100fcfULL},
    {"cylindre.asc", 0, 0xdc8ada6772f671fcULL},   {"cylindre.asc", 45, 0x0bea6d94748c616eULL},
    {"cylindre.asc", 137, 0xa4f94f0a58256c29ULL}, {"cylindre.asc", 300, 0x4fbb2aa690974f9aULL},
    {"teapot.asc", 0, 0xc5135586f9706dd1ULL},     {"teapot.asc", 45, 0x0e62625f3af0bbaaULL},
    {"teapot.asc", 137, 0x3970d62276974c20ULL},   {"teapot.asc", 300, 0x3abea2c467b7af47ULL},
    {"sphere.asc", 0, 0x38ee318e0d702abfULL},     {"sphere.asc", 45, 0x596a3775ec1e2585ULL},
    {"sphere.asc", 137, 0x36689b261b6e4caeULL},   {"sphere.asc", 300, 0x94fa4196723bdd5eULL},
    {"spindle.asc", 0, 0x00f72ee7b996ed91ULL},    {"spindle.asc", 45, 0x78cedbd449a08fb6ULL},
    {"spindle.asc", 137, 0x02ba870216eaaa95ULL},  {"spindle.asc", 300, 0x9e8ca87848c1d231ULL},
};

TEST(SnapPng, ImagesDoreesDesSixModeles) {
    Dossier d;
    for (const auto& o : dorees) {
        SCOPED_TRACE(testing::Message() << o.modele << " at " << o.angle);
        const std::string modele = std::string(TOUPIE_MODELS_DIR) + "/" + o.modele;
        const std::string png = d.chemin() + "/image.png";
        const auto r = snap({modele, "--out", png, "--angle", std::to_string(o.angle)}, d);
        ASSERT_EQ(r.statut, 0) << r.erreurs;
        const Png p = lit_png(png);
        ASSERT_TRUE(p.lu);
        // Needed for each row, since image_ici composes from the model loaded last.
        ASSERT_TRUE(charge(modele));
        const auto ici = image_ici(o.angle);
        // The two checks tell the causes apart. If this one fails, the program and the code linked
        // here disagree; if only the digest fails, both draw the same picture and it is the
        // drawing that has changed. The message then prints the new digest in the form the table
        // uses.
        EXPECT_EQ(p.index, ici);
        EXPECT_EQ(empreinte(p.index), o.empreinte) << std::hex << "0x" << empreinte(p.index);
        EXPECT_GT(std::count_if(ici.begin(), ici.end(), [](unsigned char c) { return c != 0; }),
                  2000);
    }
}

// --- The GIF ---

TEST(SnapGif, LAngleDeChaqueImageSuitLAffichage) {
    // The angle is the elapsed display frames cut down to a whole degree, not rounded: 70.086 x
    // 0.02 = 1.40 a picture, so picture 2 stands at 2.80 and shows 2, and picture 3 at 4.21 shows
    // 4.
    EXPECT_EQ(snap_angle_gif(0), 0);
    EXPECT_EQ(snap_angle_gif(1), 1);   // 1.40 degrees at 0.02 s
    EXPECT_EQ(snap_angle_gif(2), 2);   // 2.80
    EXPECT_EQ(snap_angle_gif(3), 4);   // 4.21
    EXPECT_EQ(snap_angle_gif(50), 70); // one second: 70.086 frames of the display
    EXPECT_EQ(snap_angle_gif(SNAP_GIF_IMAGES - 1), 358);
    EXPECT_EQ(snap_angle_gif(SNAP_GIF_IMAGES), 0); // the next one would start the turn again
    // With about 1.40 degrees a picture, the whole part moves by 1 or 2. A step of 0 would show
    // the same picture twice and a step of 3 would be a visible jump.
    for (int k = 1; k < SNAP_GIF_IMAGES; ++k) {
        const int pas = snap_angle_gif(k) - snap_angle_gif(k - 1);
        EXPECT_TRUE(pas == 1 || pas == 2) << k;
    }
}

TEST(SnapGif, UnTourQuiBoucleImageParImage) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string gif = d.chemin() + "/tour.gif";
    const auto r = snap({m, "--gif", gif}, d);
    ASSERT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(r.sortie + r.erreurs, "");

    int erreur = 0;
    GifFileType* g = DGifOpenFileName(gif.c_str(), &erreur);
    ASSERT_NE(g, nullptr);
    // Reads the whole file into memory; the images, their extension blocks and their pixels used
    // below are available only after it.
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    EXPECT_EQ(g->SWidth, SNAP_GIF_LARGEUR);
    EXPECT_EQ(g->SHeight, SNAP_GIF_HAUTEUR);
    ASSERT_EQ(g->ImageCount, SNAP_GIF_IMAGES);
    ASSERT_NE(g->SColorMap, nullptr);
    ASSERT_EQ(g->SColorMap->ColorCount, 256);

    ASSERT_TRUE(charge(m));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(g->SColorMap->Colors[i].Red, test::NIVEAU_8[palette_dac()[i][0]]) << i;
        EXPECT_EQ(g->SColorMap->Colors[i].Green, test::NIVEAU_8[palette_dac()[i][1]]) << i;
        EXPECT_EQ(g->SColorMap->Colors[i].Blue, test::NIVEAU_8[palette_dac()[i][2]]) << i;
    }
    // The loop: a NETSCAPE2.0 block with a count of 0 (for ever), before the frames.
    bool boucle = false;
    const SavedImage& premiere = g->SavedImages[0];
    // giflib keeps the application block's name and its data as two neighbouring blocks, so they
    // are examined in pairs and the loop stops one short of the end. The data is the byte 1, then
    // the count on two bytes.
    for (int e = 0; e + 1 < premiere.ExtensionBlockCount; ++e) {
        const ExtensionBlock& b = premiere.ExtensionBlocks[e];
        const ExtensionBlock& suite = premiere.ExtensionBlocks[e + 1];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
            std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && suite.ByteCount == 3) {
            boucle = suite.Bytes[0] == 1 && suite.Bytes[1] == 0 && suite.Bytes[2] == 0;
        }
    }
    EXPECT_TRUE(boucle);

    // What a viewer shows after each frame, row r of 240 being the row under its centre.
    std::vector<unsigned char> vue(SNAP_GIF_LARGEUR * SNAP_GIF_HAUTEUR, 0);
    for (int k = 0; k < g->ImageCount; ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        const SavedImage& im = g->SavedImages[k];
        GraphicsControlBlock gcb{};
        ASSERT_EQ(DGifSavedExtensionToGCB(g, k, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DelayTime, 2);
        // No transparent pixel and no disposal that erases or restores: each rectangle simply
        // overwrites what is under it, which is exactly what the plain copy below does.
        EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
        EXPECT_NE(gcb.DisposalMode, DISPOSE_BACKGROUND);
        EXPECT_NE(gcb.DisposalMode, DISPOSE_PREVIOUS);
        const GifImageDesc& r = im.ImageDesc;
        // An assertion and not an expectation: a rectangle beyond the screen would make the copy
        // below write outside vue.
        ASSERT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Left + r.Width <= SNAP_GIF_LARGEUR &&
                    r.Top + r.Height <= SNAP_GIF_HAUTEUR);
        EXPECT_FALSE(r.Interlace);
        if (k == 0) {
            // The first frame has nothing under it, so it must cover the whole screen.
            EXPECT_TRUE(r.Width == SNAP_GIF_LARGEUR && r.Height == SNAP_GIF_HAUTEUR);
        }
        for (int y = 0; y < r.Height; ++y) {
            std::memcpy(&vue[static_cast<std::size_t>((r.Top + y) * SNAP_GIF_LARGEUR + r.Left)],
                        &im.RasterBits[y * r.Width], static_cast<std::size_t>(r.Width));
        }
        const auto attendue = image_ici(snap_angle_gif(k));
        int differences = 0;
        for (int y = 0; y < SNAP_GIF_HAUTEUR; ++y) {
            // Maps a row of the GIF to one of the 200 rows composed here: y = 2 gives 5 x 200 /
            // 480 = 2, y = 3 gives 7 x 200 / 480 = 2 as well, and y = 239 gives 199. The division
            // must cut to a whole row before the product by 320, or the comparison would start in
            // the middle of a row.
            differences +=
                std::memcmp(&vue[static_cast<std::size_t>(y * SNAP_GIF_LARGEUR)],
                            &attendue[static_cast<std::size_t>((2 * y + 1) * 200 / 480 * 320)],
                            320) != 0;
        }
        // Stops at the first wrong frame, since an error stays in vue and would make the following
        // frames fail too.
        ASSERT_EQ(differences, 0);
    }
    DGifCloseFile(g, &erreur);
}

} // namespace
} // namespace toupie
