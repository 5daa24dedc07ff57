/*
 * Runs the toupie-snap program in a child process and reads its PNG and GIF files back through
 * libpng and giflib, so that tests can compare them with frames composed in the test's own
 * process. `charge` has to come before `image_ici`, as the loaded model and the frame buffer are
 * global state shared by later calls. The readers report a bad file through `lu` rather than by
 * failing, and callers check it before using the rest.
 */
#include "tests/snap/outils.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>

#include "app/image.h"
#include "model/asc.h"
#include "render/tampon.h"

namespace toupie::test {

Resultat snap(const std::vector<std::string>& args, const Dossier& d, const std::string& sortie,
              const std::function<void()>& dans_l_enfant) {
    const std::string out = sortie.empty() ? d.chemin() + "/.stdout" : sortie,
                      err = d.chemin() + "/.stderr";
    std::vector<std::string> tous{TOUPIE_SNAP_BIN};
    tous.insert(tous.end(), args.begin(), args.end());
    // These pointers lead into the strings of `tous`, which must not change from here to execv.
    std::vector<char*> argv;
    for (auto& a : tous)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int e = open("/dev/null", O_RDONLY);
        // Opened before the chdir below, so a relative `sortie` is taken from the test's own
        // directory.
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int r = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(e, 0);
        dup2(o, 1);
        dup2(r, 2);
        if (chdir(d.chemin().c_str()) != 0) _exit(126); // relative names are the folder's
        // Comes last, after the redirections, so that it can undo them: a test closes descriptor 1
        // or puts a terminal there.
        if (dans_l_enfant) dans_l_enfant();
        execv(argv[0], argv.data());
        _exit(127);
    }
    int statut = 0;
    waitpid(pid, &statut, 0);
    Resultat res;
    // -1 cannot be mistaken for an exit status, which lies in 0..255; `signal` then says what
    // ended the program.
    res.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    res.signal = WIFSIGNALED(statut) ? WTERMSIG(statut) : 0;
    // When the caller chose the destination it is not read back, and `sortie` stays empty.
    res.sortie = sortie.empty() ? lit_fichier(out) : "";
    res.erreurs = lit_fichier(err);
    return res;
}

std::set<std::string> noms_dans(const std::string& dossier) {
    std::set<std::string> noms;
    for (const auto& e : std::filesystem::directory_iterator(dossier)) {
        const std::string nom = e.path().filename().string();
        // Leaves out the two files that `snap` itself puts in the folder, so tests list only what
        // the program made.
        if (nom != ".stdout" && nom != ".stderr") noms.insert(nom);
    }
    return noms;
}

bool est_png(const std::string& chemin) {
    // rfind from position 0 can match only at the start, so this is a prefix test that does not
    // search the whole file.
    return lit_fichier(chemin).rfind("\x89PNG\r\n", 0) == 0;
}
bool est_gif(const std::string& chemin) {
    return lit_fichier(chemin).rfind("GIF89a", 0) == 0;
}

// A closed solid: each edge belongs to two faces that run along it in opposite directions, as 0-2
// in face 0 and 2-0 in face 3, so all faces are turned the same way.
const char TETRAEDRE[] = "Named object: \"t\"\n"
                         "Tri-mesh, Vertices: 4 Faces: 4\n"
                         "Vertex list:\n"
                         "Vertex 0: X:-20 Y:-20 Z:-20\n"
                         "Vertex 1: X:20 Y:-20 Z:-20\n"
                         "Vertex 2: X:0 Y:20 Z:-20\n"
                         "Vertex 3: X:0 Y:0 Z:20\n"
                         "Face list:\n"
                         "Face 0: A:0 B:2 C:1 AB:1 BC:1 CA:1\n"
                         "Face 1: A:0 B:1 C:3 AB:1 BC:1 CA:1\n"
                         "Face 2: A:1 B:2 C:3 AB:1 BC:1 CA:1\n"
                         "Face 3: A:2 B:0 C:3 AB:1 BC:1 CA:1\n";

namespace {

struct Lecture {
    const std::string* octets;
    std::size_t position;
};

void lit_octets(png_structp png, png_bytep destination, png_size_t n) {
    auto* l = static_cast<Lecture*>(png_get_io_ptr(png));
    // png_error does not return: it jumps back to the setjmp in `lit_png_memoire`, so the copy
    // never reads past the end.
    if (l->position + n > l->octets->size()) png_error(png, "truncated");
    std::memcpy(destination, l->octets->data() + l->position, n);
    l->position += n;
}

} // namespace

Png lit_png_memoire(const std::string& octets) {
    Png p;
    Lecture lecture{&octets, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Declared before setjmp, so that a jump out of libpng does not skip its destructor.
    std::vector<png_bytep> rangees;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &lecture, lit_octets);
        png_read_info(png, info);
        p.largeur = png_get_image_width(png, info);
        p.hauteur = png_get_image_height(png, info);
        p.profondeur = png_get_bit_depth(png, info);
        p.type = png_get_color_type(png, info);
        png_colorp plte = nullptr;
        if (png_get_PLTE(png, info, &plte, &p.entrees) != 0) {
            std::memcpy(p.palette.data(), plte,
                        sizeof(png_color) * static_cast<std::size_t>(std::min(p.entrees, 256)));
        }
        png_bytep trns = nullptr;
        int n = 0;
        png_uint_32 px = 0, py = 0;
        int unite = 0;
        if (png_get_pHYs(png, info, &px, &py, &unite) != 0) p.phys = {px, py};
        if (png_get_tRNS(png, info, &trns, &n, nullptr) != 0 && trns != nullptr)
            p.alpha.assign(trns, trns + n);
        // Other kinds of PNG keep `lu` as it was, though their header fields are filled in. The
        // limit on size keeps a damaged header from asking for a huge buffer.
        if (p.profondeur == 8 && p.type == PNG_COLOR_TYPE_PALETTE && p.largeur <= 4096 &&
            p.hauteur <= 4096) {
            p.index.resize(static_cast<std::size_t>(p.largeur) * p.hauteur);
            for (png_uint_32 y = 0; y < p.hauteur; ++y)
                rangees.push_back(&p.index[static_cast<std::size_t>(y) * p.largeur]);
            png_read_image(png, rangees.data());
            // Reads on to the end of the file, so one cut short after its pixels is not marked as
            // read.
            png_read_end(png, nullptr);
            p.lu = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return p;
}

Png lit_png(const std::string& chemin) {
    return lit_png_memoire(lit_fichier(chemin));
}

bool charge(const std::string& chemin) {
    char message[512] = "";
    // Qualified because the plain name would find the local struct above.
    const bool ok = lireASC(chemin.c_str(), message, sizeof message) == toupie::Lecture::ok;
    EXPECT_TRUE(ok) << message;
    prepare_image();
    return ok;
}

std::vector<unsigned char> image_ici(std::int16_t angle) {
    compose_image(angle);
    // A copy, since the next call composes into the same buffer.
    return {virtuel, virtuel + TAILLE_TAMPON};
}

Gif lit_gif(const std::string& chemin) {
    Gif resultat;
    int erreur = 0;
    GifFileType* g = DGifOpenFileName(chemin.c_str(), &erreur);
    if (g == nullptr) return resultat;
    if (DGifSlurp(g) == GIF_OK && g->SColorMap != nullptr) {
        resultat.largeur = g->SWidth;
        resultat.hauteur = g->SHeight;
        resultat.entrees = g->SColorMap->ColorCount;
        for (int i = 0; i < std::min(resultat.entrees, 256); ++i) {
            const GifColorType c = g->SColorMap->Colors[i];
            resultat.palette[static_cast<std::size_t>(i)] = {c.Red, c.Green, c.Blue};
        }
        // The screen is kept from frame to frame, with -1 where nothing is drawn.
        std::vector<int> vue(static_cast<std::size_t>(g->SWidth * g->SHeight), -1);
        bool entier = true;
        int disposition = DISPOSE_DO_NOT;
        GifImageDesc avant{};
        for (int k = 0; entier && k < g->ImageCount; ++k) {
            // What the former frame asked for once its time was over.
            if (disposition == DISPOSE_BACKGROUND) {
                // Only the former frame's rectangle is cleared, not the whole screen.
                for (int y = avant.Top; y < avant.Top + avant.Height; ++y)
                    std::fill_n(&vue[static_cast<std::size_t>(y * g->SWidth + avant.Left)],
                                avant.Width, -1);
            }
            GraphicsControlBlock gcb{};
            DGifSavedExtensionToGCB(g, k, &gcb);
            const SavedImage& im = g->SavedImages[k];
            const GifImageDesc& r = im.ImageDesc;
            // Checked before any pixel is placed, since the writes below rely on the rectangle
            // lying within the screen.
            entier = r.Left >= 0 && r.Top >= 0 && r.Left + r.Width <= g->SWidth &&
                     r.Top + r.Height <= g->SHeight && !r.Interlace;
            for (int y = 0; entier && y < r.Height; ++y) {
                for (int x = 0; x < r.Width; ++x) {
                    const int i = im.RasterBits[y * r.Width + x];
                    // A transparent pixel leaves what was there, which is how partial frames add
                    // up.
                    if (i != gcb.TransparentColor)
                        vue[static_cast<std::size_t>((r.Top + y) * g->SWidth + r.Left + x)] = i;
                }
            }
            resultat.delais.push_back(gcb.DelayTime);
            resultat.transparentes.push_back(gcb.TransparentColor);
            resultat.vues.push_back(vue);
            // Kept for the next turn of the loop: the disposal takes effect after this frame was
            // shown, so the view saved above does not include it.
            disposition = gcb.DisposalMode;
            avant = r;
        }
        resultat.lu = entier;
    }
    DGifCloseFile(g, &erreur);
    return resultat;
}

} // namespace toupie::test
