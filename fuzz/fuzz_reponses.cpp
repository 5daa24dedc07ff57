// Arbitrary bytes as what a terminal sends back, cut into reads that come at
// arbitrary times: the replies told from the keys, what the terminal said
// read, the picture's mode chosen, laid out in an arbitrary terminal size and
// composed once. Checked: every byte comes out once and in order, a reply is
// whole, nothing waits past the delay, what waits is bounded, and no size
// (said, laid out or sent) is past its cap.
//
// The input: a byte of choices, the kernel's size (rows, columns, x and y
// pixels, 16 bits each, little-endian), then reads: two bytes (the length,
// up to 8191, and the time since the previous read in steps of 50 ms), and
// the bytes read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "platform/terminal/image_pixels.h"
#include "platform/terminal/reponses.h"
#include "platform/terminal/requete_terminal.h"
#include "platform/vga.h"

namespace {

using namespace toupie;
using namespace toupie::plateforme;

[[noreturn]] void faute(const char* quoi) {
    std::fprintf(stderr, "fuzz_reponses: %s\n", quoi);
    std::abort();
}

void verifie(bool bon, const char* quoi) {
    if (!bon) faute(quoi);
}

// The sorting in progress, for the callback.
struct Suivi {
    Tri tri;
    std::string journal; // replies and keys, in the order the sorter gave them
    std::size_t touches_vues = 0;
    std::size_t compare = 0; // journal checked against the bytes read up to here
    Capacites capacites;
};
Suivi suivi;

void touches_nouvelles() {
    suivi.journal.append(suivi.tri.touches, suivi.touches_vues, std::string::npos);
    suivi.touches_vues = suivi.tri.touches.size();
}

void capacites_bornees(const Capacites& c) {
    verifie(c.cellule_largeur >= 0 && c.cellule_largeur <= CELLULE_PIXELS_MAX &&
                c.cellule_hauteur >= 0 && c.cellule_hauteur <= CELLULE_PIXELS_MAX,
            "cellule hors de borne");
    verifie(c.texte_largeur >= 0 && c.texte_largeur <= ZONE_PIXELS_MAX && c.texte_hauteur >= 0 &&
                c.texte_hauteur <= ZONE_PIXELS_MAX,
            "zone de texte hors de borne");
    verifie(c.sixel_largeur >= 0 && c.sixel_largeur <= ZONE_PIXELS_MAX && c.sixel_hauteur >= 0 &&
                c.sixel_hauteur <= ZONE_PIXELS_MAX,
            "image sixel hors de borne");
    verifie(c.registres >= 0, "registres negatifs");
}

void recue(std::string_view r) {
    verifie(!r.empty() && r[0] == '\x1b', "reponse sans echappement");
    verifie(longueur_reponse(r) == static_cast<int>(r.size()), "reponse pas entiere");
    touches_nouvelles(); // the keys before it come first
    suivi.journal.append(r);
    analyse_reponse(suivi.capacites, r);
    capacites_bornees(suivi.capacites);
}

void trie_et_verifie(std::int64_t maintenant, const std::string& tout) {
    trie(suivi.tri, maintenant, recue);
    touches_nouvelles();
    // What was sorted since the last check, then what waits, are the bytes read, in order.
    const std::string& j = suivi.journal;
    verifie(j.size() + suivi.tri.lus.size() == tout.size() &&
                tout.compare(suivi.compare, j.size() - suivi.compare, j, suivi.compare) == 0 &&
                tout.compare(j.size(), std::string::npos, suivi.tri.lus) == 0,
            "octets perdus, doubles ou deranges");
    suivi.compare = j.size();
    verifie(suivi.tri.lus.size() <= LONGUEUR_REPONSE_MAX + 1, "trop d'octets en attente");
    if (maintenant - suivi.tri.arrivee_ms >= DELAI_REPONSE_MS)
        verifie(suivi.tri.lus.empty(), "des octets attendent apres le delai");
    verifie(suivi.tri.lus.empty() || suivi.tri.lus[0] == '\x1b', "une touche attend");
}

unsigned seize_bits(const std::uint8_t* o) {
    return o[0] | static_cast<unsigned>(o[1]) << 8;
}

// The laid out picture within its cap, its terminal and its first cell.
void disposition_bornee(const ImagePixels& p, Codage codage, const Terminal& t) {
    const int lignes = t.lignes, colonnes = t.colonnes, l = t.cellule_l, h = t.cellule_h;
    const Cadre& c = p.cadre;
    verifie(c.largeur > 0 && c.largeur <= PIXELS_LARGEUR_MAX && c.hauteur > 0 &&
                c.hauteur <= PIXELS_HAUTEUR_MAX,
            "image hors de borne");
    verifie(c.dx >= 0 && c.dx < l && c.dy >= 0 && c.dy < h, "decalage hors de sa cellule");
    const long long lignes_image = codage == Codage::sixel ? lignes - 1 : lignes;
    verifie(p.colonne >= 0 && p.ligne >= 0 &&
                static_cast<long long>(p.colonne) * l + c.dx + c.largeur <=
                    static_cast<long long>(colonnes) * l &&
                static_cast<long long>(p.ligne) * h + c.dy + c.hauteur <= lignes_image * h,
            "image hors du terminal");
    const long long ecart =
        static_cast<long long>(c.largeur) * 3 - static_cast<long long>(c.hauteur) * 4;
    verifie(ecart > -8 && ecart < 8, "image pas en 4:3");
    // A sixel image, its blank offset included, within what the terminal draws.
    if (codage == Codage::sixel && t.sixel_largeur > 0 && t.sixel_hauteur > 0)
        verifie(c.dx + c.largeur <= t.sixel_largeur && c.dy + c.hauteur <= t.sixel_hauteur,
                "sixel plus grand que le terminal ne dessine");
}

// The number after `cle` in `s`, -1 when absent.
long long nombre_apres(const std::string& s, const char* cle) {
    const std::size_t p = s.find(cle);
    if (p == std::string::npos) return -1;
    return std::strtoll(s.c_str() + p + std::strlen(cle), nullptr, 10);
}

void composition_bornee(ImagePixels& p, Codage codage, const Terminal& t,
                        const std::uint8_t* octets, std::size_t taille) {
    static unsigned char image[TAILLE_VGA];
    static std::uint8_t palette[256][3];
    // One colour from the input: the picture's content is not what is checked
    // here, its sizes are, and one colour keeps the largest pictures quick.
    const std::uint8_t graine = taille > 0 ? octets[taille - 1] : 0;
    std::memset(image, graine, sizeof image);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            palette[i][k] = static_cast<std::uint8_t>((i * 7 + k * graine) & 63);
    std::string s;
    compose_pixels(p, codage, t, s, image, palette, true);
    verifie(s.starts_with("\x1b["), "image sans placement");
    if (codage == Codage::sixel) {
        const std::size_t debut = s.find("\"1;1;");
        verifie(debut != std::string::npos, "sixel sans taille");
        const std::string taille_sixel = s.substr(debut + 5, 16);
        verifie(nombre_apres(taille_sixel, "") == p.cadre.dx + p.cadre.largeur,
                "largeur sixel autre que la disposition");
        verifie(p.cadre.dx + p.cadre.largeur <= PIXELS_LARGEUR_MAX + CELLULE_PIXELS_MAX,
                "sixel hors de borne");
    } else {
        verifie(nombre_apres(s, ",s=") == p.cadre.largeur &&
                    nombre_apres(s, ",v=") == p.cadre.hauteur,
                "taille kitty autre que la disposition");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    if (taille < 9) return 0;
    const std::uint8_t choix = octets[0];
    const int lignes = static_cast<int>(seize_bits(octets + 1));
    const int colonnes = static_cast<int>(seize_bits(octets + 3));
    const int x_pixels = static_cast<int>(seize_bits(octets + 5));
    const int y_pixels = static_cast<int>(seize_bits(octets + 7));

    suivi = Suivi{};
    std::string tout;
    std::int64_t maintenant = 1000;
    std::size_t i = 9;
    while (i + 2 <= taille) {
        const std::size_t demande = octets[i] | static_cast<std::size_t>(octets[i + 1] & 0x1F) << 8;
        maintenant += static_cast<std::int64_t>(octets[i + 1] >> 5) * 50;
        i += 2;
        const std::size_t n = std::min(demande, taille - i);
        if (n > 0) { // a read; none: a wait that saw nothing
            const std::string_view lu(reinterpret_cast<const char*>(octets + i), n);
            suivi.tri.lus.append(lu);
            suivi.tri.arrivee_ms = maintenant;
            tout.append(lu);
        }
        i += n;
        trie_et_verifie(maintenant, tout);
    }
    // Past the delay nothing waits: every byte is a reply or a key.
    trie_et_verifie(maintenant + DELAI_REPONSE_MS, tout);
    verifie(suivi.journal == tout, "octets perdus a la fin");

    const Environnement env{(choix & 2) != 0 ? "truecolor" : nullptr, (choix & 1) != 0};
    ImagePixels p;
    Codage codage = choisit_codage(suivi.capacites, env);
    Terminal t;
    t.lignes = lignes;
    t.colonnes = colonnes;
    t.sixel_largeur = suivi.capacites.sixel_largeur;
    t.sixel_hauteur = suivi.capacites.sixel_hauteur;
    verifie(!env.multiplexeur || codage != Codage::kitty, "kitty dans un multiplexeur");
    if (codage == Codage::demi_blocs) // the layout in pixels all the same
        codage = (choix & 4) != 0 ? Codage::kitty : Codage::sixel;
    int& l = t.cellule_l;
    int& h = t.cellule_h;
    if (!cellule_en_pixels(suivi.capacites, lignes, colonnes, x_pixels, y_pixels, l, h)) {
        if ((choix & 8) == 0) return 0;
        // The layout on its own, with a cell that nothing bounded.
        l = static_cast<int>(seize_bits(octets + 5)) << (choix >> 4);
        h = static_cast<int>(seize_bits(octets + 7)) << (choix >> 4);
        if (dispose_pixels(p, codage, t))
            verifie(l <= CELLULE_PIXELS_MAX && h <= CELLULE_PIXELS_MAX, "cellule enorme acceptee");
        else
            return 0;
    } else {
        verifie(l > 0 && l <= CELLULE_PIXELS_MAX && h > 0 && h <= CELLULE_PIXELS_MAX,
                "cellule hors de borne");
        if (!dispose_pixels(p, codage, t)) return 0;
    }
    disposition_bornee(p, codage, t);
    // A layout composed once shows all it can: the picture's content is not
    // what is checked. Each new one, of any size, is composed.
    static std::set<std::array<int, 5>> composees;
    if (composees
            .insert({static_cast<int>(codage), p.cadre.largeur, p.cadre.hauteur, p.cadre.dx,
                     p.cadre.dy})
            .second)
        composition_bornee(p, codage, t, octets, taille);
    return 0;
}
