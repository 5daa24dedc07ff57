#include "platform/fenetre/chargeur_fenetre.h"

#include <dlfcn.h>

#include <string>

#include "platform/affichage.h"
#include "platform/fenetre/bureau.h"
#include "platform/fin.h"

namespace toupie::plateforme {

const char* module_fenetre = nullptr;

namespace {

const Afficheur* fenetre = nullptr; // the module's window, once loaded
bool essaye = false;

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
    if (fenetre != nullptr) fin_avant_le_reste();
    return fenetre;
}

bool ouvre() {
    const Afficheur* f = bureau_annonce().possible() ? charge() : nullptr;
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
    if (bureau_annonce().possible()) charge();
}

const Afficheur afficheur_fenetre_charge{"fenetre", ouvre, montre, touche, ferme};

} // namespace toupie::plateforme
