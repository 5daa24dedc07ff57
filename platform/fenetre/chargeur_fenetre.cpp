#include "platform/fenetre/chargeur_fenetre.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/coeur.h"
#include "platform/installation.h"

namespace toupie::plateforme {

const char* module_fenetre = nullptr;

namespace {

const Afficheur* fenetre = nullptr; // the module's window, once loaded
bool essaye = false;

// Whether a desktop may be there at all: the module makes sure of it.
bool bureau_annonce() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* valeur = std::getenv(v);
        if (valeur != nullptr && *valeur != '\0') return true;
    }
    return std::getenv("SDL_VIDEODRIVER") != nullptr;
}

const Afficheur* charge() {
    if (essaye) return fenetre;
    essaye = true;
    const std::string chemin = module_fenetre != nullptr ? module_fenetre : chemin_module_fenetre();
    if (chemin.empty()) return nullptr;
    // Never unloaded: SDL and the X library keep state until the program ends.
    void* module = dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    using Entree = const Afficheur* (*)();
    const auto entree = reinterpret_cast<Entree>(dlsym(module, "toupie_afficheur_fenetre"));
    fenetre = entree != nullptr ? entree() : nullptr;
    // The module's objects, made at its loading, are destroyed at exit before
    // what was registered earlier runs: the window is closed before them.
    if (fenetre != nullptr) std::atexit(affichage_ferme);
    return fenetre;
}

bool ouvre() {
    const Afficheur* f = bureau_annonce() ? charge() : nullptr;
    return f != nullptr && f->ouvre();
}

bool montre(const char* image, const Palette& palette) {
    return fenetre->montre(image, palette);
}

bool touche() {
    return fenetre->touche();
}

void ferme() {
    fenetre->ferme();
}

} // namespace

void prepare_fenetre() {
    if (bureau_annonce()) charge();
}

const Afficheur afficheur_fenetre_charge{"fenetre", ouvre, montre, touche, ferme};

} // namespace toupie::plateforme
