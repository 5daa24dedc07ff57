// In the page the models are in the program's current folder, and there is no
// window module: nothing is installed beside the program.
#include "platform/installation.h"

namespace toupie::plateforme {

std::string chemin_module_fenetre() {
    return {};
}

std::string dossier_modeles() {
    return {};
}

} // namespace toupie::plateforme
