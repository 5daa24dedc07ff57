// What the terminal can draw, asked of it at the start: graphics protocols, its
// size in pixels, synchronized output, 24-bit colour; its sizes asked again
// after each resize. The answers are read as they come
// (platform/terminal/reponses.h), and the terminal picture chooses its way.
#pragma once

#include <string_view>

namespace toupie::plateforme {

// The query, in one write. Primary Device Attributes last: every terminal
// answers it, and in order, so its answer ends the wait.
extern const std::string_view REQUETE_TERMINAL;
// The same inside tmux or screen: what it answers or drops, nothing it keeps.
extern const std::string_view REQUETE_MULTIPLEXEUR;
// After a resize, the sizes alone: the largest sixel picture (grows with the
// window in some terminals), the text area, a cell; ended the same way.
extern const std::string_view REQUETE_TAILLES;
extern const std::string_view REQUETE_TAILLES_MULTIPLEXEUR;

struct Capacites {
    bool reponse_da = false; // the answer to CSI c came
    bool sixel_da = false;   // ... with 4: sixel graphics
    bool kitty = false;      // the graphics protocol said OK to the 1x1 image
    int registres = 0;       // sixel colour registers (XTSMGRAPHICS), 0 when not said
    int sixel_largeur = 0, sixel_hauteur = 0;     // the largest sixel picture
    int texte_largeur = 0, texte_hauteur = 0;     // the text area in pixels (CSI 14 t)
    int cellule_largeur = 0, cellule_hauteur = 0; // a cell in pixels (CSI 16 t)
    bool synchro = false;                         // synchronized output (mode 2026) is known
    bool vraies_couleurs = false; // 24-bit: a colour read back as set, or XTGETTCAP RGB/Tc
    int mode_sixel = 0;           // DECSDM as DECRQM tells it: 1 set, 2 reset, 0 not said
    int lignes = 0, colonnes = 0; // the terminal's size in cells when its sizes were said
};

// The most a terminal can mean: a cell of a few hundred pixels, an area that
// the kernel's size fields can hold. A size past them is taken as not said.
constexpr int CELLULE_PIXELS_MAX = 512;
constexpr int ZONE_PIXELS_MAX = 65535;

// One reply, as platform/terminal/reponses.h cuts them out; anything else is ignored.
void analyse_reponse(Capacites& c, std::string_view reponse);

// The sizes of `n` (said for the size of `n` in cells) in place of those of `c`.
void prend_tailles(Capacites& c, const Capacites& n);
// The sizes of `c` forgotten: they belong to a size the terminal has no more.
void oublie_tailles(Capacites& c);

// A cell in pixels, from the kernel's size of the terminal (`lignes` x
// `colonnes` cells, `x_pixels` x `y_pixels`) when it is filled in, else as the
// terminal said (its cell, or its text area over the cells, when it was said at
// this size in cells); false when none gives one within CELLULE_PIXELS_MAX.
bool cellule_en_pixels(const Capacites& c, int lignes, int colonnes, int x_pixels, int y_pixels,
                       int& largeur, int& hauteur);

// How the picture is encoded for the terminal.
// A cell's side from the kernel's size of the terminal: `pixels` over `n`
// cells. Some terminals (xterm) count their borders and the pixels left past
// the last cell in it: after a resize to a size between two cells the quotient
// is a pixel or more too large. The side of the previous layout (`avant`, 0:
// none) is kept when the number of cells changed and it still explains the
// size; with the same number of cells (a font zoom) the quotient is taken.
int cellule_gardee(int pixels, int n, int avant, bool meme_nombre);

enum class Codage { demi_blocs, sixel, kitty };

struct Environnement {
    const char* colorterm;             // $COLORTERM
    bool multiplexeur;                 // inside tmux or screen ($TMUX, $STY)
    const char* term = nullptr;        // $TERM
    const char* vte_version = nullptr; // $VTE_VERSION, set by the VTE terminals
    bool terminfo_24_bits = false;     // TERM's terminfo has RGB or Tc
    bool zutty = false;                // $ZUTTY_VERSION, set by zutty
};

// Read from the program's environment.
Environnement environnement();
// The query for this terminal.
std::string_view requete_terminal(const Environnement& e);
std::string_view requete_tailles(const Environnement& e);

// Kitty graphics, then sixel with 256 registers at least, then half blocks.
// Inside a multiplexer half blocks: what it says it draws is no sign of what
// the terminal outside shows.
Codage choisit_codage(const Capacites& c, const Environnement& e);
// 24-bit colour: as the terminal said (COLORTERM, a colour read back, its
// RGB or Tc capability), else
// where it is known to draw it without saying so: TERM's terminfo, VTE from
// 0.36 on, zutty, and a few terminals named by TERM (st, rxvt-unicode, alacritty).
// Never from what a multiplexer's outside terminal set.
bool vraies_couleurs(const Capacites& c, const Environnement& e);
// The sequence that puts sixel images at the cursor, with scrolling (`fin`
// false), and the one that gives the user's mode back (`fin`): nullptr when
// the terminal is in that mode already or did not say. DECSDM set means
// images at the top left corner, but in xterm before patch 369
// (`xterm_version`, $XTERM_VERSION).
const char* mode_sixel(const Capacites& c, const char* xterm_version, bool fin);
// TERM's terminfo entry has the RGB or Tc capability.
bool terminfo_24_bits(const char* term);

} // namespace toupie::plateforme
