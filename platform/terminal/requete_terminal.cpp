#include "platform/terminal/requete_terminal.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <term.h>

namespace toupie::plateforme {

using namespace std::string_view_literals;

const std::string_view REQUETE_TERMINAL =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\" // graphics protocol: a 1x1 image, not kept
    "\x1b[?1;1;0S"                               // sixel colour registers
    "\x1b[?2;1;0S"                               // the largest sixel picture
    "\x1b[14t"                                   // the text area in pixels
    "\x1b[16t"                                   // a cell in pixels
    "\x1b[?2026$p"                               // synchronized output
    "\x1b[?80$p"                                 // sixel display mode (DECSDM)
    "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m"      // a 24-bit colour, read back
    "\x1bP+q524742\x1b\\"                        // XTGETTCAP RGB
    "\x1bP+q5463\x1b\\"                          // XTGETTCAP Tc
    "\x1b[c"sv;                                  // Primary Device Attributes

// A multiplexer takes a string (APC, DCS) as a title or a status line, or
// passes it on to the terminal outside, whose answer comes after its own:
// CSI sequences alone, which it answers or drops whole.
const std::string_view REQUETE_MULTIPLEXEUR = "\x1b[14t"
                                              "\x1b[16t"
                                              "\x1b[?2026$p"
                                              "\x1b[c"sv;

const std::string_view REQUETE_TAILLES = "\x1b[?2;1;0S"
                                         "\x1b[14t"
                                         "\x1b[16t"
                                         "\x1b[c"sv;
const std::string_view REQUETE_TAILLES_MULTIPLEXEUR = "\x1b[14t"
                                                      "\x1b[16t"
                                                      "\x1b[c"sv;

namespace {

// The numbers of `s` separated by `sep`; an empty one is -1.
std::vector<int> nombres(std::string_view s, char sep) {
    std::vector<int> v;
    std::size_t i = 0;
    while (i <= s.size()) {
        std::size_t j = s.find(sep, i);
        if (j == std::string_view::npos) j = s.size();
        int n = -1;
        if (j > i) {
            const auto r = std::from_chars(s.data() + i, s.data() + j, n);
            if (r.ec != std::errc{} || r.ptr != s.data() + j) n = -2; // not a number
        }
        v.push_back(n);
        i = j + 1;
        if (v.size() > 64) break;
    }
    return v;
}

// The SGR read back holds 48:2:[colour space:]1:2:3, or 48;2;1;2;3.
bool couleur_relue(std::string_view sgr) {
    for (const char sep : {':', ';'}) {
        const std::string_view a = sep == ':' ? "48:2:"sv : "48;2;"sv;
        const std::size_t p = sgr.find(a);
        if (p == std::string_view::npos) continue;
        std::string_view reste = sgr.substr(p + a.size());
        const std::size_t fin = reste.find_first_not_of("0123456789:;");
        reste = reste.substr(0, fin);
        const auto n = nombres(reste, sep);
        // 1:2:3, or a colour space first (empty or a number).
        if (n.size() >= 3 && n[0] == 1 && n[1] == 2 && n[2] == 3) return true;
        if (sep == ':' && n.size() >= 4 && n[1] == 1 && n[2] == 2 && n[3] == 3) return true;
    }
    return false;
}

// The bytes of the hexadecimal `h` (two digits a byte); false when it is not.
bool hexa(std::string_view h, std::string& octets) {
    octets.clear();
    if (h.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < h.size(); i += 2) {
        unsigned v = 0;
        const auto r = std::from_chars(h.data() + i, h.data() + i + 2, v, 16);
        if (r.ec != std::errc{} || r.ptr != h.data() + i + 2) return false;
        octets += static_cast<char>(v);
    }
    return true;
}

// XTGETTCAP's name=value;...: RGB or Tc said, as a flag or with bits a channel
// ("8", "8/8/8"); xterm without direct colour says RGB=-1.
bool capacite_24_bits(std::string_view liste) {
    std::string nom, valeur;
    std::size_t i = 0;
    while (i <= liste.size()) {
        std::size_t j = liste.find(';', i);
        if (j == std::string_view::npos) j = liste.size();
        const std::string_view e = liste.substr(i, j - i);
        const std::size_t egal = e.find('=');
        const bool avec_valeur = egal != std::string_view::npos;
        if (hexa(e.substr(0, egal), nom) && (nom == "RGB" || nom == "Tc")) {
            if (!avec_valeur) return true;
            if (hexa(e.substr(egal + 1), valeur) && !valeur.empty() &&
                valeur.find_first_not_of("0123456789/") == std::string::npos &&
                valeur.find_first_of("123456789") != std::string::npos)
                return true;
        }
        i = j + 1;
    }
    return false;
}

// A size as a terminal may mean it: from 1 to `max`.
bool dans(int n, int max) {
    return n > 0 && n <= max;
}

} // namespace

void analyse_reponse(Capacites& c, std::string_view r) {
    if (r.size() < 3 || r[0] != '\x1b') return;
    if (r.starts_with("\x1b_G")) { // APC G i=31;OK ST, or an error
        const std::size_t pv = r.find(';');
        if (pv != std::string_view::npos &&
            r.substr(3, pv - 3).find("i=31") != std::string_view::npos &&
            r.substr(pv + 1).starts_with("OK"))
            c.kitty = true;
        return;
    }
    if (r.starts_with("\x1bP1$r")) { // DECRQSS: the SGR in force
        c.vraies_couleurs = c.vraies_couleurs || couleur_relue(r.substr(5));
        return;
    }
    if (r.starts_with("\x1bP1+r") && r.ends_with("\x1b\\")) { // XTGETTCAP, names known
        c.vraies_couleurs = c.vraies_couleurs || capacite_24_bits(r.substr(5, r.size() - 7));
        return;
    }
    if (!r.starts_with("\x1b[") || r.size() < 4) return;
    const char fin = r.back();
    if (r[2] == '?') {
        if (fin == 'c') {
            c.reponse_da = true;
            const auto n = nombres(r.substr(3, r.size() - 4), ';');
            for (std::size_t i = 1; i < n.size(); ++i)
                if (n[i] == 4) c.sixel_da = true;
            return;
        }
        if (fin == 'S') { // CSI ? item ; status ; value... S
            const auto n = nombres(r.substr(3, r.size() - 4), ';');
            if (n.size() >= 3 && n[1] == 0) {
                if (n[0] == 1 && n[2] > 0) c.registres = n[2];
                if (n[0] == 2 && n.size() >= 4 && dans(n[2], ZONE_PIXELS_MAX) &&
                    dans(n[3], ZONE_PIXELS_MAX)) {
                    c.sixel_largeur = n[2];
                    c.sixel_hauteur = n[3];
                }
            }
            return;
        }
        if (fin == 'y' && r.size() >= 5 && r[r.size() - 2] == '$') { // DECRPM
            const auto n = nombres(r.substr(3, r.size() - 5), ';');
            // 1 set, 2 reset, 3 permanently set: the mode exists.
            if (n.size() == 2 && n[0] == 2026 && n[1] >= 1 && n[1] <= 3) c.synchro = true;
            if (n.size() == 2 && n[0] == 80 && (n[1] == 1 || n[1] == 2)) c.mode_sixel = n[1];
        }
        return;
    }
    if (fin == 't') { // CSI 4 ; height ; width t, CSI 6 ; height ; width t
        const auto n = nombres(r.substr(2, r.size() - 3), ';');
        if (n.size() != 3) return;
        const int max = n[0] == 6 ? CELLULE_PIXELS_MAX : ZONE_PIXELS_MAX;
        if (!dans(n[1], max) || !dans(n[2], max)) return;
        if (n[0] == 4) {
            c.texte_hauteur = n[1];
            c.texte_largeur = n[2];
        } else if (n[0] == 6) {
            c.cellule_hauteur = n[1];
            c.cellule_largeur = n[2];
        }
    }
}

void prend_tailles(Capacites& c, const Capacites& n) {
    c.sixel_largeur = n.sixel_largeur;
    c.sixel_hauteur = n.sixel_hauteur;
    c.texte_largeur = n.texte_largeur;
    c.texte_hauteur = n.texte_hauteur;
    c.cellule_largeur = n.cellule_largeur;
    c.cellule_hauteur = n.cellule_hauteur;
    c.lignes = n.lignes;
    c.colonnes = n.colonnes;
}

void oublie_tailles(Capacites& c) {
    prend_tailles(c, Capacites{});
}

bool cellule_en_pixels(const Capacites& c, int lignes, int colonnes, int x_pixels, int y_pixels,
                       int& l, int& h) {
    l = h = 0;
    if (x_pixels > 0 && y_pixels > 0 && colonnes > 0 && lignes > 0) {
        l = x_pixels / colonnes;
        h = y_pixels / lignes;
    }
    if (!dans(l, CELLULE_PIXELS_MAX) || !dans(h, CELLULE_PIXELS_MAX)) {
        l = c.cellule_largeur; // bounded when read
        h = c.cellule_hauteur;
    }
    if ((!dans(l, CELLULE_PIXELS_MAX) || !dans(h, CELLULE_PIXELS_MAX)) && colonnes > 0 &&
        lignes > 0 && c.lignes == lignes && c.colonnes == colonnes) {
        // only its text area said, at this size: another size's would give a cell
        // of the wrong shape
        l = c.texte_largeur / colonnes;
        h = c.texte_hauteur / lignes;
    }
    return dans(l, CELLULE_PIXELS_MAX) && dans(h, CELLULE_PIXELS_MAX);
}

int cellule_gardee(int pixels, int n, int avant, bool meme_nombre) {
    if (n <= 0) return 0;
    const int q = pixels / n;
    // What is past n cells of `avant`: less than two more, borders included.
    if (!meme_nombre && dans(avant, CELLULE_PIXELS_MAX) &&
        static_cast<long long>(n) * avant <= pixels &&
        pixels < static_cast<long long>(n + 2) * avant)
        return avant;
    return q;
}

Codage choisit_codage(const Capacites& c, const Environnement& e) {
    // A multiplexer answers for itself, not for the terminal outside: tmux built
    // with sixel says 4 and then shows a placeholder where that terminal draws none.
    if (e.multiplexeur) return Codage::demi_blocs;
    if (c.kitty) return Codage::kitty;
    if (c.sixel_da && c.registres >= 256) return Codage::sixel;
    return Codage::demi_blocs;
}

Environnement environnement() {
    const char* term = std::getenv("TERM");
    const std::string_view t = term != nullptr ? term : "";
    const bool multiplexeur = std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr ||
                              t.starts_with("screen") || t.starts_with("tmux");
    return {std::getenv("COLORTERM"),
            multiplexeur,
            term,
            std::getenv("VTE_VERSION"),
            !multiplexeur && terminfo_24_bits(term),
            std::getenv("ZUTTY_VERSION") != nullptr};
}

std::string_view requete_terminal(const Environnement& e) {
    return e.multiplexeur ? REQUETE_MULTIPLEXEUR : REQUETE_TERMINAL;
}

std::string_view requete_tailles(const Environnement& e) {
    return e.multiplexeur ? REQUETE_TAILLES_MULTIPLEXEUR : REQUETE_TAILLES;
}

bool vraies_couleurs(const Capacites& c, const Environnement& e) {
    if (c.vraies_couleurs) return true;
    if (e.colorterm != nullptr &&
        (std::strcmp(e.colorterm, "truecolor") == 0 || std::strcmp(e.colorterm, "24bit") == 0))
        return true;
    if (e.multiplexeur) return false; // the rest tells of the terminal outside
    if (e.terminfo_24_bits) return true;
    if (e.vte_version != nullptr) {
        int v = 0;
        const char* fin = e.vte_version + std::strlen(e.vte_version);
        const auto r = std::from_chars(e.vte_version, fin, v);
        if (r.ec == std::errc{} && r.ptr == fin && v >= 3600) return true;
    }
    // zutty says xterm-256color and answers as a VT520 would: its variable alone tells it.
    if (e.zutty) return true;
    const std::string_view t = e.term != nullptr ? e.term : "";
    // Terminals seen drawing it (st 0.9, rxvt-unicode 9.30, alacritty 0.11) that do
    // not say so when COLORTERM is not passed on (su, sudo, ssh).
    for (const std::string_view nom : {"st", "rxvt-unicode", "alacritty"})
        if (t == nom || (t.starts_with(nom) && t.size() > nom.size() && t[nom.size()] == '-'))
            return true;
    return false;
}

const char* mode_sixel(const Capacites& c, const char* xterm_version, bool fin) {
    if (c.mode_sixel == 0) return nullptr;
    // xterm before patch 369 had the mode's sense the other way round.
    int patch = 0;
    bool inverse = false;
    if (xterm_version != nullptr && std::sscanf(xterm_version, "XTerm(%d)", &patch) == 1)
        inverse = patch > 0 && patch < 369;
    const int voulu = inverse ? 1 : 2; // images at the cursor, scrolling
    if (c.mode_sixel == voulu) return nullptr;
    const bool pose = (voulu == 1) != fin;
    return pose ? "\x1b[?80h" : "\x1b[?80l";
}

bool terminfo_24_bits(const char* term) {
    if (term == nullptr || *term == '\0') return false;
    int erreur = 0;
    TERMINAL* avant = cur_term;
    if (setupterm(term, -1, &erreur) != 0) {
        set_curterm(avant);
        return false;
    }
    char rgb[] = "RGB", tc[] = "Tc";
    const bool oui = tigetflag(rgb) > 0 || tigetflag(tc) > 0;
    del_curterm(set_curterm(avant));
    return oui;
}

} // namespace toupie::plateforme
