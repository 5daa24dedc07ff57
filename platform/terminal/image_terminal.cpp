// The picture in the terminal, when no window can be opened: the terminal
// opened and asked what it draws (once, requete_terminal.h; its sizes again
// after each resize, the picture held in its last layout until they come, a
// second at most), then each picture
// composed by the encoder of its layout (codeur.h: in pixels for a terminal
// that draws them, else half blocks) and written in one write, inside synchronized output when the
// terminal has it. A picture that the terminal cannot take yet is skipped, so the picture never
// lags behind; one that it takes in part is held, finished as soon as the terminal takes more while
// the loop waits for the retrace, and before anything else is sent: every picture reaches the
// screen whole, and the loop never waits for the terminal.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal/image_terminal.h"

#include "platform/retrace.h"
#include "platform/terminal/codeur.h"
#include "platform/terminal/console_terminal.h"
#include "platform/terminal/reponses.h"
#include "platform/terminal/requete_terminal.h"

namespace toupie::plateforme {

int terminal_descripteur = STDOUT_FILENO;

namespace {

constexpr char SYNCHRO_DEBUT[] = "\x1b[?2026h", SYNCHRO_FIN[] = "\x1b[?2026l";

// The user's locale says how the terminal encodes characters. Asked of a
// locale object of our own: the program's locale stays "C".
bool caracteres_utf8() {
    const locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (l != static_cast<locale_t>(nullptr)) {
        const char* jeu = nl_langinfo_l(CODESET, l);
        const bool oui = jeu != nullptr && strcasecmp(jeu, "UTF-8") == 0;
        freelocale(l);
        return oui;
    }
    // A locale not installed here: its name still tells its character set.
    const char* nom = nullptr;
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        nom = std::getenv(v);
        if (nom != nullptr && *nom != '\0') break;
    }
    return nom != nullptr &&
           (strcasestr(nom, "UTF-8") != nullptr || strcasestr(nom, "UTF8") != nullptr);
}

struct Etat {
    int fd = -1;
    bool a_nous = false;  // our own open of the terminal, non-blocking
    bool perdu = false;   // the terminal is gone
    bool synchro = false; // synchronized output

    Terminal ecran;   // what it is and draws; its size, the one laid out for
    bool tout = true; // the whole screen must be drawn again
    // The sixel display mode the picture needs, set with each whole screen,
    // and the user's, given back at the end; nullptr: nothing to change.
    const char* mode_sixel_debut = nullptr;
    const char* mode_sixel_fin = nullptr;
    std::uint8_t bordure[3]{}; // the colour around the picture

    std::string trame; // the frame being sent
    std::size_t envoye = 0;

    const Codeur* codeur = &codeur_demi_blocs; // the layout's, for the size now
    unsigned a_effacer = 0; // encoders left (bits by Codage): their pictures go before the next

    CompteursTerminal comptes{};
};

// The one terminal picture of the program.
Etat terminal;

constexpr unsigned bit(Codage c) {
    return 1u << static_cast<unsigned>(c);
}

// The encoder of what the terminal draws best.
const Codeur& codeur_de(Codage c) {
    switch (c) {
    case Codage::sixel:
        return codeur_sixel;
    case Codage::kitty:
        return codeur_kitty;
    case Codage::demi_blocs:
        break;
    }
    return codeur_demi_blocs;
}

// What the terminal said of itself, asked once in the program's life; its
// sizes as said at the size `taille_dite`.
Capacites capacites;
bool demandee = false;
winsize taille_dite{};
bool dit_sixel = false, dit_cellule = false; // what the layout takes from the answers

void recue(std::string_view reponse) {
    analyse_reponse(capacites, reponse);
}

// The sizes asked again after a resize. The replies are kept apart until the
// answer to CSI c, then taken whole if the terminal is still at the size they
// were asked at: never some of one size's with some of another's.
struct Redemande {
    int fd = -1;              // where the replies are read; -1: not asked again
    bool perimees = false;    // the terminal changed since its sizes were said
    bool en_cours = false;    // asked, the answer to CSI c not come yet
    bool encore = false;      // changed again meanwhile: the replies may be of either size
    Nanosecondes limite = 0;  // the picture waits no longer than this for them
    Nanosecondes envoyee = 0; // when they were asked
    winsize taille{};         // the size asked at
    Capacites recues;
};
Redemande redemande;

void recue_taille(std::string_view reponse) {
    analyse_reponse(redemande.recues, reponse);
}

bool meme_taille(const winsize& a, const winsize& b) {
    return a.ws_row == b.ws_row && a.ws_col == b.ws_col && a.ws_xpixel == b.ws_xpixel &&
           a.ws_ypixel == b.ws_ypixel;
}

// Room in the terminal within `attente` ns (0: now).
bool peut_ecrire(Nanosecondes attente) {
    pollfd p{terminal.fd, POLLOUT, 0};
    const timespec t{static_cast<time_t>(attente / 1'000'000'000),
                     static_cast<long>(attente % 1'000'000'000)};
    int n;
    do {
        n = ppoll(&p, 1, &t, nullptr);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLOUT) != 0;
}

// Sends what is left of the frame, as far as the terminal takes it now.
void ecrit() {
    while (terminal.envoye < terminal.trame.size()) {
        // A shared blocking descriptor is written only when it has room.
        if (!terminal.a_nous && !peut_ecrire(0)) return;
        const ssize_t n = write(terminal.fd, terminal.trame.data() + terminal.envoye,
                                terminal.trame.size() - terminal.envoye);
        if (n > 0) {
            terminal.envoye += static_cast<std::size_t>(n);
            terminal.comptes.octets += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        terminal.perdu = true; // hung up or closed: nothing more to show
        return;
    }
}

// The drain: sends the frame as the terminal takes it, waiting for room until
// `limite` (on the retrace's clock). Also what the loop does while it waits
// for the retrace: the rest of a held picture goes as soon as the terminal
// takes it, so that it is on the screen whole long before the next picture.
void ecrit_jusqu_a(Nanosecondes limite) {
    while (!terminal.perdu) {
        ecrit();
        if (terminal.perdu || terminal.envoye >= terminal.trame.size()) return;
        const Nanosecondes reste = limite - horloge.maintenant();
        if (reste <= 0 || !peut_ecrire(reste)) return;
    }
}

// The write-or-hold: the frame composed goes out as far as the terminal takes
// it now, the rest held for later. False when it took none of it: the frame is
// dropped.
bool ecrit_ou_garde() {
    ecrit();
    if (terminal.envoye > 0) return true;
    terminal.trame.clear();
    return false;
}

// The keyboard's input is this terminal.
bool entree_est_le_terminal() {
    struct stat a = {}, b = {};
    return isatty(STDIN_FILENO) == 1 && fstat(STDIN_FILENO, &a) == 0 &&
           fstat(terminal.fd, &b) == 0 && a.st_rdev == b.st_rdev;
}

// A terminal of our own whose replies are read unseen: it echoes nothing.
bool lecture_sans_echo(int fd) {
    termios t{};
    return fd >= 0 && tcgetattr(fd, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
}

// The query, once, when the replies can be read unseen: on the keyboard's
// input when it is this terminal (in the keyboard's mode), or on a terminal of
// our own that echoes nothing. The answer to CSI c ends the wait; a terminal
// that answers nothing is given a second.
void demande(int fd_lecture, std::string_view requete) {
    const bool meme = entree_est_le_terminal();
    if (meme) {
        if (!console_entree_brute()) {
            demandee = true;
            return;
        }
        // A key already typed ends the animation before its first picture:
        // not asked now, so that no reply is left behind for the shell.
        int en_attente = 0;
        if (ioctl(STDIN_FILENO, FIONREAD, &en_attente) == 0 && en_attente > 0) return;
        reponses_attendues(STDIN_FILENO, recue);
    } else {
        if (!lecture_sans_echo(fd_lecture)) return;
        reponses_attendues(fd_lecture, recue);
    }
    demandee = true;
    winsize ws{};
    if (ioctl(terminal.fd, TIOCGWINSZ, &ws) != 0) ws = winsize{};
    taille_dite = ws;
    capacites.lignes = ws.ws_row;
    capacites.colonnes = ws.ws_col;
    terminal.trame.assign(requete);
    terminal.envoye = 0;
    const Nanosecondes limite = horloge.maintenant() + 1'000'000'000;
    ecrit_jusqu_a(limite);
    terminal.trame.clear();
    terminal.envoye = 0;
    while (!capacites.reponse_da &&
           (meme ? reponses_sur(STDIN_FILENO) : reponses_sur(fd_lecture))) {
        const Nanosecondes reste = (limite - horloge.maintenant() + 999'999) / 1'000'000;
        if (reste <= 0) break;
        reponses_lit(static_cast<int>(reste)); // keys typed meanwhile are kept
    }
}

// The terminal erases in the background colour in force, as terminfo says
// (bce); one not known here is taken to, as most do.
bool efface_en_couleur() {
    const char* t = std::getenv("TERM");
    int erreur = 0;
    if (t == nullptr || setupterm(t, terminal.fd, &erreur) != 0) return true;
    const bool oui = tigetflag("bce") > 0;
    del_curterm(cur_term);
    return oui;
}

bool terminal_ouvre() {
    // No picture at all for a terminal that takes no escape sequence.
    if (isatty(terminal_descripteur) != 1 || !terminal_a_sequences(terminal_descripteur))
        return false;
    terminal.fd = -1;
    terminal.a_nous = false;
    char nom[256];
    int lecture = -1;
    if (ttyname_r(terminal_descripteur, nom, sizeof nom) == 0) {
        // A file description of our own: non-blocking without touching the
        // flags that the shell and the rest of the program share.
        terminal.fd = open(nom, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (terminal.fd >= 0)
            lecture = terminal.fd;
        else
            terminal.fd = open(nom, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (terminal.fd >= 0) {
        terminal.a_nous = true;
    } else {
        terminal.fd = terminal_descripteur; // written only when poll says it can take some
    }
    terminal.perdu = false;
    console_reprise(); // a stop before now changes nothing here
    console_ecran_graphique(true);
    const Environnement env = environnement();
    if (!demandee) demande(lecture, requete_terminal(env));
    // Asked again only where the first answer came, on the input it came on.
    redemande = Redemande{};
    if (capacites.reponse_da) {
        if (entree_est_le_terminal())
            redemande.fd = STDIN_FILENO;
        else if (lecture_sans_echo(lecture))
            redemande.fd = lecture;
    }
    dit_sixel = capacites.sixel_largeur > 0;
    dit_cellule = capacites.cellule_largeur > 0 || capacites.texte_largeur > 0;
    console_redimensionne(); // a resize before now is in the size read at the first picture
    Terminal& e = terminal.ecran;
    e = Terminal{}; // its size not known: laid out at the first picture
    e.codage = choisit_codage(capacites, env);
    e.vraies_couleurs = vraies_couleurs(capacites, env);
    e.demi = caracteres_utf8();
    e.bce = efface_en_couleur();
    e.sixel_largeur = capacites.sixel_largeur;
    e.sixel_hauteur = capacites.sixel_hauteur;
    terminal.codeur = &codeur_de(e.codage);
    terminal.a_effacer = 0;
    std::string efface; // for the signals too
    terminal.codeur->efface(efface);
    // Sixel images at the cursor, whatever the user's mode: given back on every way out.
    terminal.mode_sixel_debut = terminal.mode_sixel_fin = nullptr;
    if (e.codage == Codage::sixel) {
        terminal.mode_sixel_debut = mode_sixel(capacites, std::getenv("XTERM_VERSION"), false);
        terminal.mode_sixel_fin = mode_sixel(capacites, std::getenv("XTERM_VERSION"), true);
        if (terminal.mode_sixel_fin != nullptr) efface += terminal.mode_sixel_fin;
    }
    console_a_effacer(efface);
    terminal.synchro = capacites.synchro;
    terminal.tout = true;
    terminal.trame.clear();
    terminal.trame.reserve(1 << 16);
    terminal.envoye = 0;
    en_attendant = ecrit_jusqu_a;
    return true;
}

// Lays the picture out again when the terminal's size changed; the screen is
// drawn again whole.
void dispose(const winsize& ws) {
    Terminal& e = terminal.ecran;
    if (ws.ws_row == e.lignes && ws.ws_col == e.colonnes && ws.ws_xpixel == e.x_pixels &&
        ws.ws_ypixel == e.y_pixels)
        return;
    const int lignes_avant = e.lignes, colonnes_avant = e.colonnes;
    const int l_avant = e.cellule_l, h_avant = e.cellule_h;
    e.lignes = ws.ws_row;
    e.colonnes = ws.ws_col;
    e.x_pixels = ws.ws_xpixel;
    e.y_pixels = ws.ws_ypixel;
    e.sixel_largeur = capacites.sixel_largeur; // as said at this size
    e.sixel_hauteur = capacites.sixel_hauteur;
    if (!cellule_en_pixels(capacites, e.lignes, e.colonnes, e.x_pixels, e.y_pixels, e.cellule_l,
                           e.cellule_h)) {
        e.cellule_l = e.cellule_h = 0;
    } else if (int l, h;
               cellule_en_pixels(Capacites{}, e.lignes, e.colonnes, e.x_pixels, e.y_pixels, l, h)) {
        // From the kernel's size, which xterm gives with its borders and the
        // pixels past the last cell.
        e.cellule_l = cellule_gardee(e.x_pixels, e.colonnes, l_avant, e.colonnes == colonnes_avant);
        e.cellule_h = cellule_gardee(e.y_pixels, e.lignes, h_avant, e.lignes == lignes_avant);
    }
    terminal.tout = true;
    // The encoder chosen again from what the terminal said and its size now:
    // one that cannot lay it out (a size without pixels for a moment) gives
    // half blocks for that moment only.
    const Codeur* avant = terminal.codeur;
    terminal.codeur = &codeur_de(e.codage);
    if (!terminal.codeur->dispose(e)) {
        terminal.codeur = &codeur_demi_blocs;
        terminal.codeur->dispose(e);
    }
    // An image kept apart from the text stays over it until it is deleted.
    if (avant != terminal.codeur) terminal.a_effacer |= bit(avant->codage);
}

// The layout rests on what the terminal said of its size: the largest sixel
// picture, or its cell where the kernel's size has no pixels.
bool tailles_utiles(const winsize& ws) {
    if (terminal.ecran.codage == Codage::sixel && dit_sixel) return true;
    int l, h;
    const bool noyau =
        ws.ws_xpixel > 0 && ws.ws_ypixel > 0 &&
        cellule_en_pixels(Capacites{}, ws.ws_row, ws.ws_col, ws.ws_xpixel, ws.ws_ypixel, l, h);
    return !noyau && dit_cellule;
}

// Follows the terminal's size: after a resize (or SIGWINCH alone: a font zoom
// keeps the rows and columns) its sizes are asked again when the layout rests
// on them; false while their answer is awaited, the screen kept as it is.
// Without an answer within the second, the layout is made without them, and
// they are taken when they come.
bool suit_la_taille(const winsize& ws) {
    Redemande& r = redemande;
    const bool signal = console_redimensionne();
    if (r.fd < 0) return true;
    if (r.en_cours && reponses_sur(r.fd)) reponses_lit(0); // keys read meanwhile are kept
    if (r.en_cours && r.recues.reponse_da) {
        r.en_cours = false;
        if (!r.encore && meme_taille(ws, r.taille)) {
            prend_tailles(capacites, r.recues);
            taille_dite = r.taille;
            r.perimees = false;
            terminal.ecran.x_pixels = -1; // laid out again from them
        }
    }
    if (signal || !meme_taille(ws, r.en_cours ? r.taille : taille_dite)) {
        if (!r.perimees) r.limite = horloge.maintenant() + 1'000'000'000;
        r.perimees = true;
        if (r.en_cours) r.encore = true;
    }
    if (!r.perimees) return true;
    if (!tailles_utiles(ws)) { // the kernel's size says all
        r.perimees = r.en_cours;
        return true;
    }
    if (!r.en_cours && !reponses_sur(r.fd)) {
        terminal.trame.assign(requete_tailles(environnement()));
        terminal.envoye = 0;
        ecrit();
        const bool entiere = terminal.envoye == terminal.trame.size();
        if (terminal.envoye == 0) {
            terminal.trame.clear();
        } else {
            if (entiere) terminal.trame.clear(); // else the rest goes before any picture
            terminal.envoye = entiere ? 0 : terminal.envoye;
            r.en_cours = true;
            r.envoyee = horloge.maintenant();
            r.encore = false;
            r.taille = ws;
            r.recues = Capacites{};
            r.recues.lignes = ws.ws_row;
            r.recues.colonnes = ws.ws_col;
            reponses_attendues(r.fd, recue_taille);
        }
    }
    if (terminal.envoye < terminal.trame.size()) return false;
    return !r.en_cours || horloge.maintenant() >= r.limite;
}

bool terminal_montre(const char* image, const Palette& palette) {
    if (terminal.perdu) return false;
    if (console_reprise()) { // the screen was given back in between: all again
        terminal.tout = true;
        terminal.trame.clear();
        terminal.envoye = 0;
    }
    // Written as far as the terminal takes it now: the loop never waits for
    // it, the rest goes while it waits for the retrace.
    if (terminal.envoye < terminal.trame.size()) {
        // The frame held back goes first, alone: it has its time on the
        // screen, and the next one is the newest picture.
        ecrit();
        return false;
    }
    winsize ws{}; // looked at every frame: a resize draws all again
    if (ioctl(terminal.fd, TIOCGWINSZ, &ws) != 0) ws = winsize{};
    if (!suit_la_taille(ws)) return false;
    dispose(ws);
    if (std::memcmp(terminal.bordure, palette[0], sizeof terminal.bordure) != 0) {
        std::memcpy(terminal.bordure, palette[0], sizeof terminal.bordure);
        terminal.tout = true; // around the picture too
    }

    const Codeur& codeur = *terminal.codeur;
    const auto* pixels = reinterpret_cast<const unsigned char*>(image);
    terminal.trame.clear();
    terminal.envoye = 0;
    if (terminal.synchro) terminal.trame += SYNCHRO_DEBUT;
    if (terminal.tout && terminal.mode_sixel_debut != nullptr)
        terminal.trame += terminal.mode_sixel_debut; // again after a stop: the user's meanwhile
    for (const Codage c : {Codage::demi_blocs, Codage::sixel, Codage::kitty})
        if ((terminal.a_effacer & bit(c)) != 0) codeur_de(c).efface(terminal.trame);
    const std::size_t entete = terminal.trame.size();
    const long long naifs =
        codeur.compose(terminal.ecran, terminal.trame, pixels, palette, terminal.tout);
    if (naifs == DEJA_MONTREE) { // nothing to send
        terminal.trame.clear();
        return true;
    }
    if (terminal.trame.size() == entete) { // the cells the terminal shows
        terminal.trame.clear();
    } else {
        if (terminal.synchro) terminal.trame += SYNCHRO_FIN;
        if (!ecrit_ou_garde()) { // not taken at all: as if never composed
            codeur.refusee();
            return false;
        }
    }
    // Taken, at least in part: the rest goes before anything else, held.
    codeur.prise();
    terminal.a_effacer = 0;
    terminal.tout = false;
    terminal.comptes.octets_naifs += static_cast<std::uint64_t>(naifs);
    ++terminal.comptes.images_texte;
    return true;
}

void terminal_ferme() {
    en_attendant = nullptr;
    // Replies still on their way would be typed into the shell: waited for
    // within their second.
    while (redemande.en_cours && !redemande.recues.reponse_da && reponses_sur(redemande.fd)) {
        const Nanosecondes reste =
            (redemande.envoyee + 1'000'000'000 - horloge.maintenant() + 999'999) / 1'000'000;
        if (reste <= 0) break;
        reponses_lit(static_cast<int>(reste));
    }
    redemande.en_cours = false;
    // The last frame goes out whole, so that no sequence is left cut; a
    // terminal that takes nothing within the bound is given up: the cut frame
    // it has queued is dropped and its string ended.
    const Nanosecondes limite = horloge.maintenant() + Nanosecondes{DELAI_RENDU_MS} * 1'000'000;
    ecrit_jusqu_a(limite);
    const bool abandon = !terminal.perdu && terminal.envoye < terminal.trame.size();
    if (abandon) console_abandonne(terminal.fd);
    terminal.trame.clear();
    terminal.envoye = 0;
    // No image left in the terminal's memory, whatever the encoder of the last layout.
    codeur_de(terminal.ecran.codage).efface(terminal.trame);
    if (terminal.mode_sixel_fin != nullptr) terminal.trame += terminal.mode_sixel_fin;
    ecrit_jusqu_a(abandon ? horloge.maintenant() : limite);
    if (terminal.envoye == terminal.trame.size()) {
        console_a_effacer({});
    } else if (!abandon && !terminal.perdu) {
        // The bound spent on the deletion: the console's end waits no more.
        console_abandonne(terminal.fd);
    }
    terminal.trame.clear();
    terminal.envoye = 0;
    if (reponses_sur(terminal.fd)) reponses_oublie();
    if (terminal.a_nous) close(terminal.fd);
    terminal.fd = -1;
    console_ecran_graphique(false);
}

} // namespace

const Afficheur afficheur_terminal{"terminal", terminal_ouvre, terminal_montre, nullptr,
                                   terminal_ferme};

CompteursTerminal compteurs_terminal() {
    return terminal.comptes;
}

void terminal_oublie_capacites() {
    capacites = {};
    demandee = false;
}

} // namespace toupie::plateforme
