// Given by the build (see CMakeLists.txt): the build tree's own paths, and the
// paths of an install relative to its bin folder.
#include "platform/console.h"
#include "platform/fenetre/chargeur_fenetre.h"

#include <climits>
#include <cstdlib>

namespace toupie::plateforme {

namespace {

std::string resolu(const char* chemin) {
    char r[PATH_MAX];
    return realpath(chemin, r) != nullptr ? std::string(r) : std::string();
}

// The folder of the running executable, resolved; empty when it cannot be known.
std::string dossier_programme() {
    std::string p = resolu("/proc/self/exe");
    const auto barre = p.rfind('/');
    if (barre == std::string::npos) return {};
    p.resize(barre == 0 ? 1 : barre);
    return p;
}

// The executable of this build tree: its files are the build's, never an install's.
bool programme_du_build(const std::string& dossier) {
    static const std::string build = resolu(TOUPIE_DOSSIER_BUILD);
    return !build.empty() && dossier == build;
}

std::string propre(const char* du_build, const char* installe) {
    const std::string d = dossier_programme();
    if (d.empty()) return {};
    if (programme_du_build(d)) return du_build;
    return d + "/" + installe;
}

} // namespace

std::string chemin_module_fenetre() {
    return propre(TOUPIE_MODULE_BUILD, TOUPIE_MODULE_INSTALLE);
}

std::string dossier_modeles() {
    return propre(TOUPIE_MODELES_SOURCE, TOUPIE_MODELES_INSTALLES);
}

} // namespace toupie::plateforme
