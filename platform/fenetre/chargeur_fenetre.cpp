#include "platform/fenetre/chargeur_fenetre.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/affichage.h"
#include "platform/console.h"
#include "platform/fenetre/bureau.h"
#include "platform/fin.h"

namespace toupie::plateforme {

const char* module_fenetre = nullptr;

namespace {

const Afficheur* fenetre = nullptr; // the module's window, once loaded
bool essaye = false;

// The module's ELF header and program headers, and every loaded segment
// within the file: a truncated module (a full disk at its install) would
// otherwise end the program with SIGBUS inside dlopen. nullptr when sound.
const char* defaut_elf(int fd, off_t taille) {
    ElfW(Ehdr) e{};
    if (pread(fd, &e, sizeof e, 0) != static_cast<ssize_t>(sizeof e) ||
        std::memcmp(e.e_ident, ELFMAG, SELFMAG) != 0)
        return "ce n'est pas un fichier ELF";
    if (e.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        e.e_type != ET_DYN || e.e_phentsize != sizeof(ElfW(Phdr)))
        return "ce n'est pas une bibliothèque de ce système";
    const auto fin_entetes = static_cast<unsigned long long>(e.e_phoff) +
                             static_cast<unsigned long long>(e.e_phnum) * sizeof(ElfW(Phdr));
    if (e.e_phnum == 0 || fin_entetes > static_cast<unsigned long long>(taille))
        return "fichier tronqué";
    std::vector<ElfW(Phdr)> entetes(e.e_phnum);
    const auto octets = static_cast<ssize_t>(entetes.size() * sizeof(ElfW(Phdr)));
    if (pread(fd, entetes.data(), static_cast<std::size_t>(octets),
              static_cast<off_t>(e.e_phoff)) != octets)
        return "fichier tronqué";
    for (const ElfW(Phdr) & p : entetes) {
        if (p.p_type != PT_LOAD) continue;
        if (p.p_offset > static_cast<unsigned long long>(taille) ||
            p.p_filesz > static_cast<unsigned long long>(taille) - p.p_offset)
            return "fichier tronqué";
    }
    return nullptr;
}

// The module opened once, by its resolved path, the last part not followed:
// its folder and itself are the user's or root's and nobody else may change
// them. The descriptor (or -1, with why in `raison`) is what dlopen loads.
int ouvre_module(const std::string& chemin, std::string& vrai, std::string& raison) {
    const auto barre_donnee = chemin.rfind('/');
    const std::string nom = chemin.substr(barre_donnee + 1);
    char r[PATH_MAX];
    const std::string donne =
        barre_donnee == std::string::npos ? "." : chemin.substr(0, barre_donnee);
    if (realpath(donne.empty() ? "/" : donne.c_str(), r) == nullptr) {
        raison = std::strerror(errno);
        return -1;
    }
    const std::string dossier = r;
    vrai = dossier + (dossier == "/" ? "" : "/") + nom;
    const int d = open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st = {};
    if (d < 0 || fstat(d, &st) != 0) {
        raison = std::strerror(errno);
        if (d >= 0) close(d);
        return -1;
    }
    if (const char* defaut = defaut_de_confiance(st)) {
        raison = std::string("son dossier ") + defaut;
        close(d);
        return -1;
    }
    const int fd = openat(d, nom.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int erreur = errno;
    close(d);
    if (fd < 0) {
        raison = std::strerror(erreur);
        return -1;
    }
    const char* defaut = nullptr;
    if (fstat(fd, &st) != 0)
        defaut = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        defaut = "ce n'est pas un fichier ordinaire";
    else if (const char* d2 = defaut_de_confiance(st))
        defaut = d2;
    else
        defaut = defaut_elf(fd, st.st_size);
    if (defaut == nullptr) return fd;
    raison = defaut;
    close(fd);
    return -1;
}

// Why there is no window, once, on the error stream, before the terminal picture.
void refuse(const std::string& chemin, const std::string& raison) {
    std::string ligne = "toupie : pas de fenêtre, module « " + chemin + " » refusé : " + raison;
    ligne += '\n';
    console_ecrit(stderr, ligne);
}

const Afficheur* charge() {
    if (essaye) return fenetre;
    essaye = true;
    const std::string chemin = module_fenetre != nullptr ? module_fenetre : chemin_module_fenetre();
    if (chemin.empty()) return nullptr;
    std::string vrai = chemin, raison;
    const int fd = ouvre_module(chemin, vrai, raison);
    if (fd < 0) {
        refuse(vrai, raison);
        return nullptr;
    }
    // Never unloaded: SDL and the X library keep state until the program ends.
    const std::string par_descripteur = "/proc/self/fd/" + std::to_string(fd);
    void* module = dlopen(par_descripteur.c_str(), RTLD_NOW | RTLD_LOCAL);
    close(fd);
    if (module == nullptr) {
        const char* e = dlerror();
        refuse(vrai, e != nullptr ? e : "illisible");
        return nullptr;
    }
    using Entree = const Afficheur* (*)();
    const auto entree = reinterpret_cast<Entree>(dlsym(module, "toupie_afficheur_fenetre"));
    fenetre = entree != nullptr ? entree() : nullptr;
    if (fenetre == nullptr) {
        dlclose(module);
        refuse(vrai, "il ne donne pas de fenêtre");
        return nullptr;
    }
    // The module's objects, made at its loading, are destroyed at exit before
    // what was registered earlier runs: the window is closed before them.
    fin_avant_le_reste();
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
