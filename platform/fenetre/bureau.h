// Whether a desktop may be there, as the environment announces it: the loader
// loads the window module only then, and the window makes sure of it (a
// display that answers, asked in a child) before SDL is started.
#pragma once

#include <cstdlib>

namespace toupie::plateforme {

struct Bureau {
    bool x11;           // DISPLAY given
    bool wayland;       // WAYLAND_DISPLAY given
    bool pilote_impose; // SDL_VIDEODRIVER set: SDL's choice, whatever else is there
    bool possible() const { return x11 || wayland || pilote_impose; }
};

inline Bureau bureau_annonce() {
    const auto donnee = [](const char* nom) {
        const char* v = std::getenv(nom);
        return v != nullptr && *v != '\0';
    };
    return {donnee("DISPLAY"), donnee("WAYLAND_DISPLAY"),
            std::getenv("SDL_VIDEODRIVER") != nullptr};
}

} // namespace toupie::plateforme
