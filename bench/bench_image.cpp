// Cost of one whole frame (clear, frame matrix, transformation, normals,
// drawing, the copy to video memory) for each model and for the worst case the
// capacities allow, beside the clear and the copy alone, and their ratio; and
// the kitty encoder's cost for the teapot's frames at the picture of a 640x384
// and of a 1920x1080 terminal, and their ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/image.h"
#include "geometry/vecteur.h"
#include "model/asc.h"
#include "model/objet.h"
#include "platform/terminal/kitty.h"
#include "platform/vga.h"
#include "render/dessin.h"
#include "render/tampon.h"

namespace {

using namespace toupie;

// The copy of affiche_virtuel without its wait for the retrace, which is the
// display's pace and not work.
void copie_ecran() {
    std::memcpy(ecran, virtuel, TAILLE_TAMPON);
}

void effacement_et_copie(benchmark::State& state) {
    for (auto _ : state) {
        efface_virtuel();
        copie_ecran();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * TAILLE_TAMPON);
}

void image_modele(benchmark::State& state, const char* fichier) {
    const std::string chemin = std::string(TOUPIE_MODELS_DIR) + "/" + fichier;
    char message[512] = "";
    if (lireASC(chemin.c_str(), message, sizeof message) != Lecture::ok) {
        state.SkipWithError(message[0] != '\0' ? message : chemin.c_str());
        return;
    }
    prepare_image();
    std::int16_t angle = 0;
    for (auto _ : state) {
        compose_image(angle);
        copie_ecran();
        benchmark::ClobberMemory();
        angle = angle == 359 ? 0 : static_cast<std::int16_t>(angle + 1);
    }
    state.counters["faces"] = unObjet.nbpolygone;
}

// 75 vertices, 150 faces, every one facing the viewer at angle 0 and covering
// most of the picture, their depth keys in decreasing face order so that the
// sort makes all 11175 exchanges, each followed by a restart from the front.
void pire_objet() {
    unObjet = _objet{};
    unObjet.nbsommet = MAX_SOMMETS;
    unObjet.nbpolygone = MAX_POLYGONES;
    // Three groups of 25 vertices: near the top left, the top right and the
    // bottom of the picture; placed in model space so that angle 0 projects them there.
    auto place = [](int n, double ex, double ey, float z) {
        const double profondeur = static_cast<double>(z) - 100.0; // monde.z at angle 0
        unObjet.sommet[n].local = {static_cast<float>((ex - 160.0) * profondeur / 250.0),
                                   static_cast<float>((ey - 100.0) * profondeur / 250.0), z};
    };
    for (int j = 0; j < 25; ++j) {
        place(j, 5 + j % 5, 3 + j % 3, -0.1F * static_cast<float>(j));        // a: depth by j
        place(25 + j, 315 - j % 5, 4 + j % 3, -2.5F * static_cast<float>(j)); // b: depth by k
        place(50 + j, 160 + j % 7, 196 - j % 3, 0.0F);                        // c
    }
    for (int f = 0; f < MAX_POLYGONES; ++f) {
        // Key of face 25k + j: -(0.1 j + 2.5 k) - 300, decreasing with f.
        const int j = f % 25, k = f / 25;
        unObjet.poly[f] = {static_cast<std::int16_t>(j),
                           static_cast<std::int16_t>(25 + k),
                           static_cast<std::int16_t>(50 + j % 25),
                           0,
                           0,
                           {0, 0, 0}};
    }
}

void image_pire_cas(benchmark::State& state) {
    pire_objet();
    prepare_image();
    compose_image(0);
    std::int16_t vues = 0;
    for (int f = 0; f < MAX_POLYGONES; ++f)
        vues = static_cast<std::int16_t>(vues + (unObjet.poly[f].col != 0));
    if (vues != MAX_POLYGONES || unObjet.poly[ordre[0]].z >= unObjet.poly[ordre[1]].z ||
        ordre[0] != MAX_POLYGONES - 1) {
        state.SkipWithError("the worst-case object is not what it should be");
        return;
    }
    for (auto _ : state) {
        compose_image(0);
        copie_ecran();
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = MAX_POLYGONES;
}

// The sort alone on that case: 150 keys in reverse order.
void tri_150_inverse(benchmark::State& state) {
    for (int f = 0; f < MAX_POLYGONES; ++f)
        unObjet.poly[f].z = static_cast<float>(MAX_POLYGONES - f);
    for (auto _ : state) {
        for (std::int16_t f = 0; f < MAX_POLYGONES; ++f)
            ordre[f] = f;
        trier_faces(MAX_POLYGONES);
        benchmark::ClobberMemory();
    }
}

// The teapot's frames, each angle in turn, as kitty escapes for a picture of
// `largeur` x `hauteur`; the bytes sent a picture as a counter.
void kitty(benchmark::State& state, int largeur, int hauteur) {
    const std::string chemin = std::string(TOUPIE_MODELS_DIR) + "/teapot.asc";
    char message[512] = "";
    if (lireASC(chemin.c_str(), message, sizeof message) != Lecture::ok) {
        state.SkipWithError(message[0] != '\0' ? message : chemin.c_str());
        return;
    }
    prepare_image();
    std::vector<std::vector<unsigned char>> images;
    for (std::int16_t a = 0; a < 360; ++a) {
        compose_image(a);
        images.emplace_back(virtuel, virtuel + TAILLE_TAMPON);
    }
    const plateforme::Cadre cadre{largeur, hauteur, 0, 0};
    std::vector<unsigned char> travail;
    std::string sortie;
    std::size_t octets = 0, n = 0;
    for (auto _ : state) {
        sortie.clear();
        plateforme::encode_kitty(sortie, images[n % images.size()].data(), palette_dac(), cadre,
                                 travail);
        octets += sortie.size();
        ++n;
        benchmark::DoNotOptimize(sortie.data());
    }
    state.counters["bytes"] = static_cast<double>(octets) / static_cast<double>(n);
}

BENCHMARK(effacement_et_copie);
BENCHMARK_CAPTURE(image_modele, cube, "cube.asc");
BENCHMARK_CAPTURE(image_modele, torus, "torus.asc");
BENCHMARK_CAPTURE(image_modele, cylindre, "cylindre.asc");
BENCHMARK_CAPTURE(image_modele, teapot, "teapot.asc");
BENCHMARK_CAPTURE(image_modele, sphere, "sphere.asc");
BENCHMARK_CAPTURE(image_modele, spindle, "spindle.asc");
BENCHMARK(image_pire_cas);
BENCHMARK(tri_150_inverse);
// The largest 4:3 pictures of a 640x384 and a 1920x1080 terminal.
BENCHMARK_CAPTURE(kitty, 512x384, 512, 384);
BENCHMARK_CAPTURE(kitty, 1440x1080, 1440, 1080);

// A run that ended in an error or was skipped: Google Benchmark 1.8 replaced
// the flag of 1.7 (Debian 12) with a state (Debian 13).
template <class R> bool sans_temps(const R& r) {
    if constexpr (requires { r.error_occurred; })
        return r.error_occurred;
    else
        return static_cast<bool>(r.skipped);
}

// Keeps the time of every benchmark of the run, so that the ratios to the
// clear and copy, measured in the same run, can be printed at the end.
class Releve : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (!sans_temps(r) && r.run_type == Run::RT_Iteration)
                temps[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> temps;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Releve releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    const auto base = releve.temps.find("effacement_et_copie");
    if (base != releve.temps.end() && base->second > 0) {
        std::printf("\nOne frame / the clear and the copy alone (%.0f ns):\n", base->second);
        for (const auto& [nom, t] : releve.temps) {
            if (nom.rfind("image_", 0) == 0)
                std::printf("  %-28s %8.0f ns  %6.1f x\n", nom.c_str(), t, t / base->second);
        }
    }
    const auto petit = releve.temps.find("kitty/512x384"),
               grand = releve.temps.find("kitty/1440x1080");
    if (petit != releve.temps.end() && grand != releve.temps.end() && petit->second > 0)
        std::printf("\nkitty's picture at 1440x1080 / at 512x384: %.0f ns / %.0f ns = %.2f\n",
                    grand->second, petit->second, grand->second / petit->second);
    benchmark::Shutdown();
    return 0;
}
