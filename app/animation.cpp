#include "app/animation.h"

#include "app/image.h"
#include "platform/vga.h"
#include "render/dessin.h"
#include "render/tampon.h"

namespace toupie {

void animation(std::int16_t angle) {
    mode_video(MODE_GRAPHIQUE);
    prepare_image();

    // The keyboard is looked at before every frame, the first one included.
    while (!kbhit()) {
        compose_image(angle);
        affiche_virtuel(); // the only pacing: the display's retrace
        angle = static_cast<std::int16_t>(angle == 359 ? 0 : angle + 1);
    }

    libere_virtuel();
    mode_video(MODE_TEXTE);
}

} // namespace toupie
