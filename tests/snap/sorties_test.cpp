// Where a picture cannot or must not go, and what an interrupted export leaves:
// odd targets and models refused with the real reason and without blocking,
// and no temporary file after any signal that ends the program.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/snap/outils.h"

namespace toupie {
namespace {

using test::Dossier;
using test::lit_fichier;
using test::noms_dans;
using test::snap;
using test::TETRAEDRE;

// Every signal whose default action ends the program, sent while the export
// writes its temporary file: the program ends by that signal, the target is as
// it was and nothing else is left. A signal ignored by whoever started it
// stays ignored.
TEST(SnapSorties, AucunFichierTemporaireApresUnSignal) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    std::vector<int> signaux = {
        SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,  SIGABRT,      SIGBUS,  SIGFPE,  SIGUSR1,
        SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGSTKFLT,    SIGXCPU, SIGXFSZ, SIGVTALRM,
        SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
    const auto lance = [&](int ignore) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int nul = open("/dev/null", O_RDWR);
            dup2(nul, 0);
            dup2(nul, 1);
            dup2(nul, 2);
            const rlimit coeur{0, 0};
            setrlimit(RLIMIT_CORE, &coeur);
            sigset_t tous;
            sigemptyset(&tous);
            sigprocmask(SIG_SETMASK, &tous, nullptr);
            for (int sig = 1; sig < NSIG; ++sig)
                signal(sig, SIG_DFL);
            if (ignore != 0) signal(ignore, SIG_IGN);
            // Under the sanitizers, the faults sent from outside end it as they would.
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string options = std::string(asan != nullptr ? asan : "") +
                                        ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
                                        "handle_sigill=0:handle_abort=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            const std::string cible = d.chemin() + "/t.gif";
            execl(TOUPIE_SNAP_BIN, TOUPIE_SNAP_BIN, m.c_str(), "--scale", "8", "--gif",
                  cible.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    // Waits for the temporary file: a long export (a whole turn at 2560 x 1920).
    const auto attend_le_temporaire = [&] {
        for (int i = 0; i < 20000; ++i) {
            for (const std::string& nom : noms_dans(d.chemin()))
                if (nom.rfind(".t.gif.", 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    for (const int sig : signaux) {
        SCOPED_TRACE(testing::Message() << "signal " << sig << " (" << strsignal(sig) << ")");
        d.ecrit("t.gif", "ancien");
        const pid_t pid = lance(0);
        ASSERT_TRUE(attend_le_temporaire());
        kill(pid, sig);
        int statut = 0;
        waitpid(pid, &statut, 0);
        EXPECT_TRUE(WIFSIGNALED(statut) && WTERMSIG(statut) == sig) << std::hex << statut;
        EXPECT_EQ(lit_fichier(d.chemin() + "/t.gif"), "ancien");
        EXPECT_EQ(noms_dans(d.chemin()), (std::set<std::string>{"t.asc", "t.gif"}));
    }
    const pid_t pid = lance(SIGUSR1);
    ASSERT_TRUE(attend_le_temporaire());
    kill(pid, SIGUSR1);
    kill(pid, SIGTERM);
    int statut = 0;
    waitpid(pid, &statut, 0);
    EXPECT_TRUE(WIFSIGNALED(statut) && WTERMSIG(statut) == SIGTERM) << std::hex << statut;
    EXPECT_EQ(noms_dans(d.chemin()), (std::set<std::string>{"t.asc", "t.gif"}));
}

// A target that no picture replaces is refused with what it is, and a FIFO
// with no reader does not block; a device such as /dev/null is written in place.
TEST(SnapSorties, CiblesQuiNeSontPasDesFichiers) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string dir = d.chemin() + "/";
    ASSERT_EQ(mkfifo((dir + "tube").c_str(), 0644), 0);
    std::filesystem::create_directory(dir + "dossier");
    const int prise = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    const std::string chemin_prise = dir + "prise";
    ASSERT_LT(chemin_prise.size(), sizeof adresse.sun_path);
    std::memcpy(adresse.sun_path, chemin_prise.c_str(), chemin_prise.size() + 1);
    ASSERT_EQ(bind(prise, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
    std::filesystem::create_symlink("tube", dir + "vers_tube");
    int maitre = -1, esclave = -1;
    ASSERT_EQ(openpty(&maitre, &esclave, nullptr, nullptr, nullptr), 0);
    const std::string terminal = ttyname(esclave);

    const std::string hors_de = ", et non un fichier qu'une image remplace";
    const std::string indice = " (« - » écrit sur la sortie standard)";
    struct Cas {
        std::string cible, message;
    };
    const std::vector<Cas> table = {
        {dir + "tube", "c'est un tube" + hors_de + indice},
        {dir + "vers_tube", "c'est un tube" + hors_de + indice},
        {dir + "dossier", "c'est un dossier" + hors_de},
        {chemin_prise, "c'est une socket" + hors_de + indice},
        {terminal, "c'est un terminal, où une image n'a pas sa place"},
    };
    for (const auto& c : table) {
        for (const char* option : {"--out", "--gif"}) {
            SCOPED_TRACE(std::string(option) + " " + c.cible);
            const auto r = snap({m, option, c.cible}, d, "", [&] {
                alarm(20); // blocked, it would end by SIGALRM
            });
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.statut, 1);
            EXPECT_EQ(r.erreurs, "toupie-snap : impossible d'écrire « " + c.cible +
                                     " » : " + c.message + "\n");
        }
    }
    close(prise);
    close(esclave);
    close(maitre);
    EXPECT_TRUE(std::filesystem::is_fifo(dir + "tube"));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "dossier"));
    EXPECT_EQ(noms_dans(d.chemin()),
              (std::set<std::string>{"t.asc", "tube", "dossier", "prise", "vers_tube"}));

    // A file that is there but cannot be replaced: the reason is its folder.
    auto r = snap({m, "--out", "/proc/self/mem"}, d);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.erreurs.rfind("toupie-snap : impossible de remplacer « /proc/self/mem » : aucun "
                              "fichier ne peut être créé dans son dossier « /proc/self » (",
                              0),
              0U)
        << r.erreurs;
    r = snap({m, "--gif", "/dev/null"}, d);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(r.erreurs, "");
}

// A descriptor named by /dev/stdout or /proc/self/fd/N is written as it is:
// appending where it appends, a deleted file's descriptor into that file, a
// pipe like the standard output. Names of up to 255 bytes are written too.
TEST(SnapSorties, DescripteursNommesEtNomsLongs) {
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string dir = d.chemin() + "/";
    const std::string journal = d.ecrit("journal", "avant\n");
    const int ajout = open(journal.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(ajout, 0);
    auto r = snap({m, "--out", "/dev/stdout"}, d, "", [&] { dup2(ajout, 1); });
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    const std::string lu = lit_fichier(journal);
    EXPECT_EQ(lu.rfind("avant\n\x89PNG", 0), 0U) << lu.substr(0, 16);
    close(ajout);

    const int efface = open((dir + "del.txt").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(efface, 0);
    ASSERT_EQ(unlink((dir + "del.txt").c_str()), 0);
    r = snap({m, "--gif", "/proc/self/fd/7"}, d, "", [&] { dup2(efface, 7); });
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    char entete[6] = {};
    EXPECT_EQ(pread(efface, entete, sizeof entete, 0), 6);
    EXPECT_EQ(std::string(entete, 6), "GIF89a");
    close(efface);

    r = snap({m, "--out", "/dev/stdout"}, d, dir + "par_le_lien.png");
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_TRUE(test::est_png(dir + "par_le_lien.png"));

    for (const std::size_t n : {248, 251, 255}) {
        const std::string nom = std::string(n - 4, 'n') + ".png";
        r = snap({m, "--out", dir + nom}, d);
        EXPECT_EQ(r.statut, 0) << n << ": " << r.erreurs;
        EXPECT_TRUE(test::est_png(dir + nom)) << n;
    }
    EXPECT_EQ(noms_dans(d.chemin()).size(), 6U); // t.asc, journal, the picture and three long ones
}

// As root, against a second user (nobody) in a shared sticky folder: their link
// to one of root's files, or dangling towards a folder of root's, is not
// followed; root's own link is.
TEST(SnapSorties, LienDUnAutreDansUnDossierPartage) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to be the victim of a second user";
    Dossier d;
    const std::string m = d.ecrit("t.asc", TETRAEDRE);
    const std::string secret = d.ecrit("secret", "à root\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    char modele[] = "/tmp/toupie-partage.XXXXXX";
    ASSERT_NE(mkdtemp(modele), nullptr);
    const std::string partage = modele;
    ASSERT_EQ(chmod(partage.c_str(), 01777), 0);
    const std::string commande =
        "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c 'ln -s " + secret + " " +
        partage + "/image.png && ln -s " + d.chemin() + "/nouveau.png " + partage + "/vide.png'";
    ASSERT_EQ(std::system(commande.c_str()), 0);
    for (const char* nom : {"/image.png", "/vide.png"}) {
        SCOPED_TRACE(nom);
        const std::string cible = partage + nom;
        const auto r = snap({m, "--out", cible}, d);
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.erreurs, "toupie-snap : impossible d'écrire « " + cible +
                                 " » : c'est un lien d'un autre utilisateur dans un dossier "
                                 "partagé, qui n'est pas suivi\n");
    }
    EXPECT_EQ(lit_fichier(secret), "à root\n");
    EXPECT_FALSE(std::filesystem::exists(d.chemin() + "/nouveau.png"));
    std::filesystem::remove(partage + "/image.png");
    std::filesystem::create_symlink(d.chemin() + "/a_root.png", partage + "/image.png");
    const auto r = snap({m, "--out", partage + "/image.png"}, d);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_TRUE(test::est_png(d.chemin() + "/a_root.png"));
    std::filesystem::remove_all(partage);
}

// The model is opened without blocking and read only if it is a regular file;
// the output is then never touched.
TEST(SnapSorties, ModeleQuiNEstPasUnFichier) {
    Dossier d;
    const std::string dir = d.chemin() + "/";
    ASSERT_EQ(mkfifo((dir + "tube.asc").c_str(), 0644), 0);
    std::filesystem::create_directory(dir + "dossier.asc");
    struct Cas {
        std::string modele, nature;
    };
    const Cas table[] = {
        {dir + "tube.asc", "un tube"},
        {dir + "dossier.asc", "un dossier"},
        {"/dev/null", "un périphérique caractère"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.modele);
        const auto r = snap({c.modele, "--out", dir + "i.png"}, d, "", [] { alarm(20); });
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.erreurs, "toupie-snap : " + c.modele + " : c'est " + c.nature +
                                 ", et non un fichier ordinaire : un modèle se lit d'un fichier\n");
        EXPECT_FALSE(std::filesystem::exists(dir + "i.png"));
    }
}

} // namespace
} // namespace toupie
