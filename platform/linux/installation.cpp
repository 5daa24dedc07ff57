// An install is found from the executable's folder by the relative paths the
// build gives (see CMakeLists.txt); a build tree by the marker file the build
// writes beside its executables, which names the build's module and the
// source tree's models. The programs carry no path of the build.
#include "platform/console.h"
#include "platform/fenetre/chargeur_fenetre.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace toupie::plateforme {

namespace {

constexpr const char* MARQUE_BUILD = "toupie-build.txt";

std::string resolu(const std::string& chemin) {
    char r[PATH_MAX];
    return realpath(chemin.c_str(), r) != nullptr ? std::string(r) : std::string();
}

// The folder of the running executable, resolved; empty when it cannot be known.
std::string dossier_programme() {
    std::string p = resolu("/proc/self/exe");
    const auto barre = p.rfind('/');
    if (barre == std::string::npos) return {};
    p.resize(barre == 0 ? 1 : barre);
    return p;
}

struct Chemins {
    bool lus = false;
    std::string module, modeles;
};

// The build's marker in `dossier`: a regular file of ours, in a folder of
// ours, lines "module=PATH" and "modeles=PATH". False when there is none.
bool marque_du_build(const std::string& dossier, Chemins& c) {
    const int d = open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return false;
    struct stat st = {};
    const bool dossier_sur = fstat(d, &st) == 0 && defaut_de_confiance(st) == nullptr;
    const int fd = dossier_sur ? openat(d, MARQUE_BUILD, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    close(d);
    if (fd < 0) return false;
    char texte[2 * PATH_MAX + 32];
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && defaut_de_confiance(st) == nullptr)
        n = read(fd, texte, sizeof texte - 1);
    close(fd);
    if (n <= 0) return false;
    texte[n] = '\0';
    for (char* ligne = texte; ligne != nullptr && *ligne != '\0';) {
        char* fin = std::strchr(ligne, '\n');
        if (fin != nullptr) *fin = '\0';
        if (std::strncmp(ligne, "module=", 7) == 0) c.module = ligne + 7;
        if (std::strncmp(ligne, "modeles=", 8) == 0) c.modeles = ligne + 8;
        ligne = fin != nullptr ? fin + 1 : nullptr;
    }
    return true;
}

const Chemins& chemins() {
    static Chemins c;
    if (c.lus) return c;
    c.lus = true;
    const std::string d = dossier_programme();
    if (d.empty()) return c;
    if (!marque_du_build(d, c)) {
        c.module = d + "/" + TOUPIE_MODULE_INSTALLE;
        c.modeles = d + "/" + TOUPIE_MODELES_INSTALLES;
    }
    return c;
}

} // namespace

const char* defaut_de_confiance(const struct stat& st) {
    if (st.st_uid != 0 && st.st_uid != geteuid()) return "n'appartient ni à root ni à vous";
    if ((st.st_mode & S_IWOTH) != 0) return "d'autres peuvent le modifier";
    if ((st.st_mode & S_IWGRP) != 0 && st.st_gid != getegid()) return "son groupe peut le modifier";
    return nullptr;
}

std::string chemin_module_fenetre() {
    return chemins().module;
}

std::string dossier_modeles() {
    static std::string dossier;
    static bool vu = false;
    if (vu) return dossier;
    vu = true;
    const std::string d = resolu(chemins().modeles);
    struct stat st = {};
    if (d.empty() || stat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dossier;
    if (const char* defaut = defaut_de_confiance(st)) {
        std::fprintf(stderr, "toupie : dossier des modèles « %s » refusé : %s\n", d.c_str(),
                     defaut);
        return dossier;
    }
    dossier = d;
    return dossier;
}

} // namespace toupie::plateforme
