// Per-frame geometry cost for each of the six models: building the frame
// matrix, transforming and projecting every vertex, and every face normal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/image.h"
#include "geometry/matrice.h"
#include "geometry/transforme.h"
#include "geometry/vecteur.h"
#include "model/asc.h"
#include "model/objet.h"

namespace {

using namespace toupie;

void image_geometrie(benchmark::State& state, const char* fichier) {
    const std::string chemin = std::string(TOUPIE_MODELS_DIR) + "/" + fichier;
    char message[512] = "";
    if (lireASC(chemin.c_str(), message, sizeof message) != Lecture::ok) {
        state.SkipWithError(message[0] != '\0' ? message : chemin.c_str());
        return;
    }
    precalc();
    std::int16_t angle = 0;
    for (auto _ : state) {
        // The geometry of one frame of the animation loop.
        matrice_image(angle);
        transformation(matrice);
        calcnormal();
        benchmark::DoNotOptimize(&unObjet);
        benchmark::ClobberMemory();
        angle = angle == 359 ? 0 : static_cast<std::int16_t>(angle + 1);
    }
    state.counters["sommets"] = unObjet.nbsommet;
    state.counters["faces"] = unObjet.nbpolygone;
    state.counters["images/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(image_geometrie, cube, "cube.asc");
BENCHMARK_CAPTURE(image_geometrie, torus, "torus.asc");
BENCHMARK_CAPTURE(image_geometrie, cylindre, "cylindre.asc");
BENCHMARK_CAPTURE(image_geometrie, teapot, "teapot.asc");
BENCHMARK_CAPTURE(image_geometrie, sphere, "sphere.asc");
BENCHMARK_CAPTURE(image_geometrie, spindle, "spindle.asc");

} // namespace

BENCHMARK_MAIN();
