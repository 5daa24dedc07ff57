#include "snap/sortie.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/signaux.h"

namespace toupie {

namespace {

// Each ending signal (signaux.h) removes the temporary file first, then ends
// the program as it would have; those of a fault are never held.
using plateforme::SIGNAUX_FIN;

// The temporary file of an export under way, for the signal handler: its
// name in the folder of descriptor dossier_en_cours.
char temporaire_en_cours[NAME_MAX + 1] = "";
int dossier_en_cours = -1;
struct sigaction avant_nous[NSIG] = {};
sigset_t asynchrones; // the ending signals that come from outside
sigset_t tous_fin;    // and those of a fault, which kill may send as well
bool surveillance_prete = false;

void au_signal(int sig, siginfo_t* info, void*) {
    if (temporaire_en_cours[0] != '\0') unlinkat(dossier_en_cours, temporaire_en_cours, 0);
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
struct Retenue : plateforme::SignauxRetenus {
    Retenue() : SignauxRetenus(tous_fin) {}
};

void fin_de_surveillance() {
    if (!surveillance_prete) return;
    Retenue r;
    temporaire_en_cours[0] = '\0';
}

std::string entre_guillemets(const std::string& nom) {
    return "« " + nom + " »";
}

// The folder part of a path ("." when there is none) and its last part.
struct Parties {
    std::string dossier, nom;
};
Parties coupe(std::string c) {
    while (c.size() > 1 && c.back() == '/')
        c.pop_back();
    const auto barre = c.rfind('/');
    if (barre == std::string::npos) return {".", std::move(c)};
    return {barre == 0 ? std::string("/") : c.substr(0, barre), c.substr(barre + 1)};
}

// Whether the kernel's rule for links in shared folders forbids following the
// link `lien` of folder `dossier`: a folder anyone may write, sticky, the link
// owned by neither us nor the folder's owner. Held here whatever the
// machine's setting, since the links are followed here one at a time.
bool lien_interdit(const struct stat& dossier, const struct stat& lien) {
    const bool partage = (dossier.st_mode & S_ISVTX) != 0 && (dossier.st_mode & S_IWOTH) != 0;
    return partage && lien.st_uid != geteuid() && lien.st_uid != dossier.st_uid;
}

// Whether `dossier` is the folder of our own descriptors (/proc/self/fd).
bool nos_descripteurs(int dossier) {
    struct stat a = {}, b = {};
    return fstat(dossier, &a) == 0 && stat("/proc/self/fd", &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The number that `nom` writes in decimal, or -1.
int numero(const std::string& nom) {
    if (nom.empty() || nom.size() > 9) return -1;
    int n = 0;
    for (const char c : nom) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// A descriptor of ours named through /proc/self/fd (or /dev/stdout, which
// leads there): written as it is, at its offset or appending as it appends.
bool ouvre_descripteur(Destination& s, int n, std::string& erreur) {
    const std::string refus = "impossible d'écrire " + entre_guillemets(s.nom) + " : c'est ";
    struct stat st = {};
    const int fd = fstat(n, &st) == 0 ? fcntl(n, F_DUPFD_CLOEXEC, 3) : -1;
    if (fd < 0) {
        erreur = sortie_echec(s.nom, errno);
        return false;
    }
    const int acces = fcntl(fd, F_GETFL) & O_ACCMODE;
    const char* pourquoi = nullptr;
    if (isatty(fd) == 1)
        pourquoi = "un terminal, où une image n'a pas sa place";
    else if (S_ISDIR(st.st_mode))
        pourquoi = "un dossier, et non un fichier qu'une image remplace";
    if (pourquoi != nullptr) {
        erreur = refus + pourquoi;
        close(fd);
        return false;
    }
    if (acces == O_RDONLY) {
        close(fd);
        erreur = sortie_echec(s.nom, EBADF);
        return false;
    }
    s.f = fdopen(fd, "wb"); // neither truncated nor made to append: as the descriptor is
    if (s.f != nullptr) return true;
    erreur = sortie_echec(s.nom, errno);
    close(fd);
    return false;
}

// A name for the temporary file beside `nom`, within the length of a name.
std::string nom_temporaire(const std::string& nom) {
    static const char chiffres[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    static unsigned long long graine = 0;
    graine = graine * 6364136223846793005ULL + static_cast<unsigned long long>(t.tv_nsec) +
             static_cast<unsigned long long>(getpid()) + 1442695040888963407ULL;
    std::string suffixe = ".";
    unsigned long long g = graine;
    for (int i = 0; i < 6; ++i, g /= 62)
        suffixe += chiffres[g % 62];
    std::string temporaire = ".";
    temporaire.append(nom, 0, NAME_MAX - 1 - suffixe.size());
    temporaire += suffixe;
    return temporaire;
}

// Opens the temporary file beside the target, with the mode of the file it
// replaces or the one a new file gets; err tells why it could not.
std::FILE* ouvre_temporaire(Destination& s, bool existe, mode_t ancien, int& err) {
    prepare_surveillance();
    const mode_t masque = umask(0);
    umask(masque);
    int fd = -1;
    for (int essai = 0; fd < 0 && essai < 100; ++essai) {
        const std::string nom = nom_temporaire(s.cible);
        // No signal between the file's creation and its handler's knowing it.
        Retenue r;
        fd = openat(s.dossier, nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        err = errno;
        if (fd >= 0) {
            s.temporaire = nom;
            dossier_en_cours = s.dossier;
            std::memcpy(temporaire_en_cours, nom.c_str(), nom.size() + 1);
        } else if (err != EEXIST) {
            break;
        }
    }
    if (fd < 0) return nullptr;
    std::FILE* f =
        fchmod(fd, existe ? ancien & 07777 : 0666 & ~masque) == 0 ? fdopen(fd, "wb") : nullptr;
    if (f != nullptr) return f;
    err = errno;
    close(fd);
    unlinkat(s.dossier, s.temporaire.c_str(), 0);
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
    const int fd = openat(s.dossier, s.cible.c_str(),
                          O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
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

void ferme_dossier(Destination& s) {
    if (s.dossier >= 0) close(s.dossier);
    s.dossier = -1;
}

bool ouvre(const char* chemin, Destination& s, std::string& erreur) {
    Parties p = coupe(chemin);
    for (int sauts = 0;; ++sauts) {
        // The folder part by the kernel, from where the previous link was.
        const int d = openat(s.dossier >= 0 ? s.dossier : AT_FDCWD, p.dossier.c_str(),
                             O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int err = errno;
        ferme_dossier(s);
        if (d < 0) {
            erreur = sortie_echec(s.nom, err);
            return false;
        }
        s.dossier = d;
        s.cible = p.nom;
        if (p.nom.empty() || p.nom == "." || p.nom == "..") {
            erreur = "impossible d'écrire " + entre_guillemets(s.nom) +
                     " : c'est un dossier, et non un fichier qu'une image remplace";
            return false;
        }
        struct stat st = {};
        if (fstatat(d, p.nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                erreur = sortie_echec(s.nom, errno);
                return false;
            }
            int e = 0;
            s.f = ouvre_temporaire(s, false, 0, e);
            if (s.f != nullptr) return true;
            erreur = sortie_echec(s.nom, e);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat sd = {};
            if (fstat(d, &sd) == 0 && lien_interdit(sd, st)) {
                erreur = "impossible d'écrire " + entre_guillemets(s.nom) +
                         " : c'est un lien d'un autre utilisateur dans un dossier partagé, "
                         "qui n'est pas suivi";
                return false;
            }
            const int n = numero(p.nom);
            if (n >= 0 && nos_descripteurs(d)) return ouvre_descripteur(s, n, erreur);
            char lien[PATH_MAX];
            const ssize_t l = readlinkat(d, p.nom.c_str(), lien, sizeof lien - 1);
            if (l <= 0 || sauts == 40) {
                erreur = sortie_echec(s.nom, l <= 0 ? errno : ELOOP);
                return false;
            }
            lien[l] = '\0';
            p = coupe(lien);
            continue;
        }
        if (!S_ISREG(st.st_mode)) return ouvre_en_place(s, st.st_mode, erreur);
        // A file that may not be written is not replaced either.
        if (faccessat(d, p.nom.c_str(), W_OK, AT_EACCESS) != 0) {
            erreur = sortie_echec(s.nom, errno);
            return false;
        }
        int e = 0;
        s.f = ouvre_temporaire(s, true, st.st_mode, e);
        if (s.f != nullptr) return true;
        // The file is there: what fails is a new one beside it.
        erreur = "impossible de remplacer " + entre_guillemets(s.nom) +
                 " : aucun fichier ne peut être créé dans son dossier " +
                 entre_guillemets(p.dossier) + " (" + std::strerror(e) + ")";
        return false;
    }
}

} // namespace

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
    if (chemin[0] == '\0') {
        erreur = sortie_echec(s.nom, ENOENT);
        return false;
    }
    if (ouvre(chemin, s, erreur)) return true;
    ferme_dossier(s);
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
    if (flux && ok && remplace &&
        renameat(s.dossier, s.temporaire.c_str(), s.dossier, s.cible.c_str()) != 0) {
        flux = false;
        err = errno;
    }
    if (remplace && !(flux && ok)) unlinkat(s.dossier, s.temporaire.c_str(), 0);
    if (remplace) fin_de_surveillance();
    ferme_dossier(s);
    if (ok && flux) return true;
    if (!flux || ok) erreur = sortie_echec(s.nom, err);
    return false;
}

} // namespace toupie
