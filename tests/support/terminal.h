// Runs a real program in a pseudo-terminal and decodes what it shows with a
// terminal emulator, so tests can read the screen as a user sees it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace toupie::test {

using namespace std::chrono_literals;

struct Couleur {
    std::uint8_t r, g, b;
    bool defaut; // the terminal's own colour (no SGR colour set)
    bool operator==(const Couleur&) const = default;
};

struct Cellule {
    char32_t car; // 0 for an empty cell
    Couleur avant, fond;
};

struct Lancement {
    std::vector<std::string> argv; // argv[0] is the program path
    std::string dossier = ".";     // working directory
    int lignes = 25, colonnes = 80;
    // Variables set (or, with nullopt, removed) in the child's environment.
    // DISPLAY and WAYLAND_DISPLAY are removed, TERM is xterm-256color and LC_ALL is C.UTF-8
    // unless given here.
    std::map<std::string, std::optional<std::string>> env;
    // The emulator answers the program's queries (device attributes...), as
    // terminals do; false: a terminal that answers nothing.
    bool repond = true;
};

class Terminal {
  public:
    explicit Terminal(const Lancement& l);
    ~Terminal(); // kills the child if it still runs
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void envoie(std::string_view octets);
    // Reads the child's output until `condition` holds on the screen or the time is out.
    bool attend(const std::function<bool()>& condition, std::chrono::milliseconds delai = 10s);
    bool attend_texte(std::string_view texte, std::chrono::milliseconds delai = 10s);
    // Reads whatever arrives during `duree`.
    void lit_pendant(std::chrono::milliseconds duree);

    std::string ecran() const;           // visible rows joined with '\n', right-trimmed
    std::string ligne(int rangee) const; // one visible row, right-trimmed
    Cellule cellule(int rangee, int colonne) const;
    bool curseur_visible() const { return curseur_visible_; }
    bool ecran_alternatif() const { return ecran_alternatif_; }
    int curseur_rangee() const;
    int curseur_colonne() const;
    const std::string& sortie() const { return sortie_; } // every byte received

    // TIOCSWINSZ, the child gets SIGWINCH; the pixel fields too when given.
    void redimensionne(int lignes, int colonnes, int x_pixels = 0, int y_pixels = 0);
    void signal(int sig);
    // Closes the user's side, as when the terminal window goes away: the
    // child's side is hung up. Nothing more is read or sent afterwards.
    void raccroche();
    // While held, nothing is read from the child (a terminal that stops reading):
    // its output fills the pseudo-terminal's buffer, then its writes wait.
    void retiens(bool oui) { retenu_ = oui; }
    // The child's side takes no more output: the buffer towards us is full.
    bool sortie_pleine() const;
    // Waits for the child to end; returns its wait status, or nullopt when the time is out.
    std::optional<int> fin(std::chrono::milliseconds delai = 10s);
    // The terminal settings as the child's side sees them.
    termios reglages() const;
    static bool memes_reglages(const termios& a, const termios& b);
    // Bytes that wait in the terminal's input queue, unread by anybody.
    int en_attente() const;
    pid_t pid() const { return pid_; }

  private:
    void lit(std::chrono::milliseconds delai);
    static int settermprop(int prop, void* val, void* user);

    pid_t pid_ = -1;
    int maitre_ = -1;
    int esclave_ = -1; // kept open to read the settings and the input queue
    VTerm* vt_ = nullptr;
    VTermScreen* vs_ = nullptr;
    std::string sortie_;
    std::string reponses_; // the emulator's answers, not sent yet
    bool curseur_visible_ = true;
    bool ecran_alternatif_ = false;
    bool retenu_ = false;
    std::optional<int> statut_;
};

// A fresh temporary folder, removed with its contents at destruction.
class Dossier {
  public:
    Dossier();
    ~Dossier();
    Dossier(const Dossier&) = delete;
    Dossier& operator=(const Dossier&) = delete;
    const std::string& chemin() const { return chemin_; }
    // Returns the path; `nom` may name folders inside this one, made on the way.
    std::string ecrit(const std::string& nom, std::string_view contenu) const;
    std::string copie(const std::string& source, const std::string& nom) const;

  private:
    std::string chemin_;
};

std::string lit_fichier(const std::string& chemin);

// The viewer of this build copied into `d` as bin/toupie, alone: an install
// moved elsewhere without the files that come with it, unless the test puts
// them beside it (lib/toupie/fenetre.so, share/toupie/models/). Returns its path.
std::string toupie_deplace(const Dossier& d);

} // namespace toupie::test
