/*
 * Probes with access for existence alone, first the bare name, then the models folder; only ENOENT
 * on the first leads to the second.
 */
#include "app/modeles.h"

#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace toupie {

std::string chemin_modele(const char* nom) {
    if (access(nom, F_OK) == 0 || errno != ENOENT) return nom;
    const std::string dossier = plateforme::dossier_modeles();
    if (dossier.empty()) return nom;
    std::string chemin = dossier + "/" + nom;
    return access(chemin.c_str(), F_OK) == 0 ? chemin : nom;
}

} // namespace toupie
