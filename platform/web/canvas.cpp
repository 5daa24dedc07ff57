#include "platform/web/canvas.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>

#include "platform/vga.h"

// The page keeps the newest picture and puts it on the canvas at each of the
// browser's own frames (page/programme.js, page/image.js).
EM_JS(void, page_canvas_ouvre, (), { Module["toupie"].canvasOuvre(); });
EM_JS(void, page_canvas_image, (const std::uint8_t* rgba),
      { Module["toupie"].canvasImage(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4)); });
EM_JS(void, page_canvas_ferme, (), { Module["toupie"].canvasFerme(); });

namespace toupie::plateforme {

namespace {

std::uint8_t rgba[TAILLE_VGA][4]; // the picture as the canvas takes it

bool ouvre() {
    page_canvas_ouvre();
    return true;
}

bool montre(const char* image, const Palette& palette) {
    std::uint8_t couleurs[256][4];
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c)
            couleurs[i][c] = composante_8(palette[i][c]);
        couleurs[i][3] = 0xFF;
    }
    for (int i = 0; i < TAILLE_VGA; ++i) {
        std::memcpy(rgba[i], couleurs[static_cast<unsigned char>(image[i])], 4);
    }
    page_canvas_image(&rgba[0][0]);
    return true;
}

void ferme() {
    page_canvas_ferme();
}

} // namespace

// Keys come through the console: nullptr for `touche`.
const Afficheur afficheur_canvas{"canvas", ouvre, montre, nullptr, ferme};

} // namespace toupie::plateforme
