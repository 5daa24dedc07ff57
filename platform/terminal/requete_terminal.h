// What the terminal can draw, asked of it once: graphics protocols, its size
// in pixels, synchronized output, 24-bit colour. The answers are read as they
// come (platform/terminal/reponses.h), and the terminal picture chooses its way.
#pragma once

#include <string_view>

namespace toupie::plateforme {

// The query, in one write. Primary Device Attributes last: every terminal
// answers it, and in order, so its answer ends the wait.
extern const std::string_view REQUETE_TERMINAL;
// The same inside tmux or screen: what it answers or drops, nothing it keeps.
extern const std::string_view REQUETE_MULTIPLEXEUR;

struct Capacites {
    bool reponse_da = false; // the answer to CSI c came
    bool sixel_da = false;   // ... with 4: sixel graphics
    bool kitty = false;      // the graphics protocol said OK to the 1x1 image
    int registres = 0;       // sixel colour registers (XTSMGRAPHICS), 0 when not said
    int sixel_largeur = 0, sixel_hauteur = 0;     // the largest sixel picture
    int texte_largeur = 0, texte_hauteur = 0;     // the text area in pixels (CSI 14 t)
    int cellule_largeur = 0, cellule_hauteur = 0; // a cell in pixels (CSI 16 t)
    bool synchro = false;                         // synchronized output (mode 2026) is known
    bool vraies_couleurs = false;                 // a 24-bit colour was read back as set
};

// The most a terminal can mean: a cell of a few hundred pixels, an area that
// the kernel's size fields can hold. A size past them is taken as not said.
constexpr int CELLULE_PIXELS_MAX = 512;
constexpr int ZONE_PIXELS_MAX = 65535;

// One reply, as platform/terminal/reponses.h cuts them out; anything else is ignored.
void analyse_reponse(Capacites& c, std::string_view reponse);

// A cell in pixels, from the kernel's size of the terminal (`lignes` x
// `colonnes` cells, `x_pixels` x `y_pixels`) when it is filled in, else as the
// terminal said (its cell, or its text area over the cells); false when none
// gives one within CELLULE_PIXELS_MAX.
bool cellule_en_pixels(const Capacites& c, int lignes, int colonnes, int x_pixels, int y_pixels,
                       int& largeur, int& hauteur);

// How the picture is encoded for the terminal.
enum class Codage { demi_blocs, sixel, kitty };

struct Environnement {
    const char* colorterm; // $COLORTERM
    bool multiplexeur;     // inside tmux or screen ($TMUX, $STY)
};

// Read from the program's environment.
Environnement environnement();
// The query for this terminal.
std::string_view requete_terminal(const Environnement& e);

// Kitty graphics, then sixel with 256 registers at least, then half blocks.
// Inside a multiplexer half blocks: what it says it draws is no sign of what
// the terminal outside shows.
Codage choisit_codage(const Capacites& c, const Environnement& e);
bool vraies_couleurs(const Capacites& c, const Environnement& e);

} // namespace toupie::plateforme
