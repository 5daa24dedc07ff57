// In the page the models are in the program's current folder: nothing is
// installed beside the program.
#include "platform/console.h"

namespace toupie::plateforme {

std::string dossier_modeles() {
    return {};
}

} // namespace toupie::plateforme
