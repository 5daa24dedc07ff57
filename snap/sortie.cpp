#include "snap/sortie.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/signaux.h"

namespace toupie {

namespace {

// Each ending signal (signaux.h) removes the temporary file first, then ends
// the program as it would have; those of a fault are never held.
using plateforme::SIGNAUX_FIN;

// The temporary file of an export under way, for the signal handler.
char temporaire_en_cours[4096] = "";
struct sigaction avant_nous[NSIG] = {};
sigset_t asynchrones; // the ending signals that come from outside
sigset_t tous_fin;    // and those of a fault, which kill may send as well
bool surveillance_prete = false;

void au_signal(int sig, siginfo_t* info, void*) {
    if (temporaire_en_cours[0] != '\0') unlink(temporaire_en_cours);
    temporaire_en_cours[0] = '\0';
    sigaction(sig, &avant_nous[sig], nullptr);
    // A fault of the program: returning runs the faulting instruction again,
    // now under the former action (the default, or a sanitizer's report). Not
    // a trap or a refused system call, after which the program would go on.
    const bool rejouee = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    if (rejouee && info != nullptr && info->si_code > 0) return;
    sigset_t celui_ci;
    sigemptyset(&celui_ci);
    sigaddset(&celui_ci, sig);
    raise(sig); // held until the mask lets it through: the former action then
    sigprocmask(SIG_UNBLOCK, &celui_ci, nullptr);
}

template <typename F> void pour_chaque_signal_fin(F f) {
    for (const int sig : SIGNAUX_FIN)
        f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        f(sig);
}

// Once: the handler for every ending signal, but those that whoever started
// us ignores (nohup) stay ignored.
void prepare_surveillance() {
    if (surveillance_prete) return;
    surveillance_prete = true;
    sigemptyset(&asynchrones);
    sigemptyset(&tous_fin);
    pour_chaque_signal_fin([](int sig) {
        if (!plateforme::signal_de_faute(sig)) sigaddset(&asynchrones, sig);
        sigaddset(&tous_fin, sig);
    });
    struct sigaction sa = {};
    sa.sa_sigaction = au_signal;
    sa.sa_flags = SA_SIGINFO;
    sa.sa_mask = asynchrones;
    pour_chaque_signal_fin([&sa](int sig) {
        if (sigaction(sig, nullptr, &avant_nous[sig]) == 0 && avant_nous[sig].sa_handler != SIG_IGN)
            sigaction(sig, &sa, nullptr);
    });
}

// Signals wait while the handler's file name changes. Nothing there can
// fault, so the signals of a fault, sent from outside, wait as well.
struct Retenue {
    sigset_t avant;
    Retenue() { sigprocmask(SIG_BLOCK, &tous_fin, &avant); }
    ~Retenue() { sigprocmask(SIG_SETMASK, &avant, nullptr); }
    Retenue(const Retenue&) = delete;
    Retenue& operator=(const Retenue&) = delete;
};

void fin_de_surveillance() {
    if (!surveillance_prete) return;
    Retenue r;
    temporaire_en_cours[0] = '\0';
}

std::string entre_guillemets(const std::string& nom) {
    return "« " + nom + " »";
}

// The file that `chemin` names once its chain of links is followed. It may not
// exist yet: a dangling link names the file that writing through it creates.
bool suit_les_liens(const char* chemin, std::string& cible, int& err) {
    std::filesystem::path p = chemin;
    for (int sauts = 0;; ++sauts) {
        struct stat st = {};
        if (lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) break;
            err = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) break;
        std::error_code e;
        const std::filesystem::path lien = std::filesystem::read_symlink(p, e);
        if (e || sauts == 40) {
            err = e ? e.value() : ELOOP;
            return false;
        }
        p = lien.is_absolute() ? lien : p.parent_path() / lien;
    }
    cible = p.string();
    return true;
}

std::filesystem::path dossier_de(const std::string& cible) {
    const std::filesystem::path p = cible;
    return p.has_parent_path() ? p.parent_path() : ".";
}

// Opens the temporary file beside the target, with the mode of the file it
// replaces or the one a new file gets; err tells why it could not.
std::FILE* ouvre_temporaire(Destination& s, bool existe, mode_t ancien, int& err) {
    const std::filesystem::path cible = s.cible;
    std::string nom = ".";
    nom += cible.filename().string();
    nom += ".XXXXXX";
    std::string modele = (dossier_de(s.cible) / nom).string();
    if (modele.size() >= sizeof temporaire_en_cours) {
        err = ENAMETOOLONG;
        return nullptr;
    }
    prepare_surveillance();
    int fd = -1;
    {
        // No signal between the file's creation and its handler's knowing it.
        Retenue r;
        fd = mkostemp(modele.data(), O_CLOEXEC);
        err = errno;
        if (fd >= 0) {
            s.temporaire = modele;
            std::memcpy(temporaire_en_cours, modele.c_str(), modele.size() + 1);
        }
    }
    if (fd < 0) return nullptr;
    const mode_t masque = umask(0);
    umask(masque);
    std::FILE* f =
        fchmod(fd, existe ? ancien & 07777 : 0666 & ~masque) == 0 ? fdopen(fd, "wb") : nullptr;
    if (f != nullptr) return f;
    err = errno;
    close(fd);
    unlink(s.temporaire.c_str());
    s.temporaire.clear();
    fin_de_surveillance();
    return nullptr;
}

// A file that is not a regular one: a device such as /dev/null or /dev/full
// is written in place, anything else would block, never end or mean nothing.
bool ouvre_en_place(Destination& s, mode_t mode, std::string& erreur) {
    const std::string refus = "impossible d'écrire " + entre_guillemets(s.nom) + " : c'est ";
    if (!S_ISCHR(mode)) {
        erreur = refus + nature_du_fichier(mode) + ", et non un fichier qu'une image remplace";
        if (S_ISFIFO(mode) || S_ISSOCK(mode)) erreur += " (« - » écrit sur la sortie standard)";
        return false;
    }
    // Without blocking: the device is checked before anything is written.
    const int fd = open(s.nom.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        erreur = sortie_echec(s.nom, errno);
        return false;
    }
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || isatty(fd) == 1) {
        erreur = refus + (isatty(fd) == 1 ? "un terminal, où une image n'a pas sa place"
                                          : "un fichier qui a changé pendant qu'on l'ouvrait");
        close(fd);
        return false;
    }
    const int drapeaux = fcntl(fd, F_GETFL);
    if (drapeaux >= 0) fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK);
    s.f = fdopen(fd, "wb");
    if (s.f != nullptr) return true;
    erreur = sortie_echec(s.nom, errno);
    close(fd);
    return false;
}

} // namespace

const char* nature_du_fichier(unsigned mode) {
    if (S_ISFIFO(mode)) return "un tube";
    if (S_ISDIR(mode)) return "un dossier";
    if (S_ISSOCK(mode)) return "une socket";
    if (S_ISCHR(mode)) return "un périphérique caractère";
    if (S_ISBLK(mode)) return "un périphérique bloc";
    if (S_ISLNK(mode)) return "un lien symbolique";
    return "un fichier spécial";
}

std::string sortie_echec(const std::string& nom, int err) {
    const std::string ou =
        nom == SNAP_SORTIE_STANDARD ? std::string("sur la sortie standard") : entre_guillemets(nom);
    return "impossible d'écrire " + ou + " : " + std::strerror(err != 0 ? err : EIO);
}

bool destination_ouvre(const char* chemin, Destination& s, std::string& erreur) {
    s = Destination{};
    s.nom = chemin;
    if (s.nom == SNAP_SORTIE_STANDARD) {
        s.f = stdout;
        return true;
    }
    // What the name leads to, magic links of /proc and /dev/stdout as well.
    struct stat st = {};
    if (chemin[0] != '\0' && stat(chemin, &st) == 0 && !S_ISREG(st.st_mode)) {
        return ouvre_en_place(s, st.st_mode, erreur);
    }
    int err = chemin[0] == '\0' ? ENOENT : 0;
    if (err == 0 && suit_les_liens(chemin, s.cible, err)) {
        const bool existe = stat(s.cible.c_str(), &st) == 0;
        if (existe && access(s.cible.c_str(), W_OK) != 0) {
            err = errno; // a file that may not be written is not replaced either
        } else {
            s.f = ouvre_temporaire(s, existe, st.st_mode, err);
            if (s.f == nullptr && existe && err != ENAMETOOLONG) {
                // The file is there: what fails is a new one beside it.
                erreur = "impossible de remplacer " + entre_guillemets(s.nom) +
                         " : aucun fichier ne peut être créé dans son dossier " +
                         entre_guillemets(dossier_de(s.cible).string()) + " (" +
                         std::strerror(err) + ")";
                return false;
            }
        }
    }
    if (s.f != nullptr) return true;
    erreur = sortie_echec(s.nom, err);
    return false;
}

bool destination_termine(Destination& s, bool ok, std::string& erreur) {
    int err = errno; // that of a failed write, if one failed before
    bool flux = std::ferror(s.f) == 0;
    if (std::fflush(s.f) != 0) {
        flux = false;
        err = errno;
    }
    const bool remplace = !s.temporaire.empty();
    if (flux && ok && remplace && fsync(fileno(s.f)) != 0) {
        flux = false;
        err = errno;
    }
    if (s.f != stdout && std::fclose(s.f) != 0 && flux) {
        flux = false;
        err = errno;
    }
    s.f = nullptr;
    if (flux && ok && remplace && std::rename(s.temporaire.c_str(), s.cible.c_str()) != 0) {
        flux = false;
        err = errno;
    }
    if (remplace && !(flux && ok)) unlink(s.temporaire.c_str());
    if (remplace) fin_de_surveillance();
    if (ok && flux) return true;
    if (!flux || ok) erreur = sortie_echec(s.nom, err);
    return false;
}

} // namespace toupie
