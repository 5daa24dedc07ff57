/*
 * Appends a frame to the caller's string as an indexed PNG, in base64, cut into kitty graphics
 * escapes. The first escape carries the keys for size and placement, the later ones only data, so
 * they must reach the terminal in order. Drawing and erasing share one image id.
 */
#include "platform/terminal/kitty.h"

#include "platform/nombre.h"
#include "platform/terminal/png.h"

namespace toupie::plateforme {

namespace {

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// A multiple of 4, so a cut never splits a base64 group.
constexpr std::size_t MORCEAU = 4096; // base64 bytes an escape at most, as the protocol asks

void base64(std::string& s, const unsigned char* p, std::size_t n) {
    const std::size_t debut = s.size();
    // Room for whole groups, padding included: 4 bytes take (4 + 2) / 3 * 4 = 8 characters.
    s.resize(debut + (n + 2) / 3 * 4);
    char* o = s.data() + debut;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = unsigned(p[i]) << 16 | unsigned(p[i + 1]) << 8 | p[i + 2];
        *o++ = BASE64[v >> 18];
        *o++ = BASE64[(v >> 12) & 63];
        *o++ = BASE64[(v >> 6) & 63];
        *o++ = BASE64[v & 63];
    }
    // One byte left gives two characters and "==", two give three and "=".
    if (i < n) {
        const unsigned v = unsigned(p[i]) << 16 | (i + 1 < n ? unsigned(p[i + 1]) << 8 : 0);
        *o++ = BASE64[v >> 18];
        *o++ = BASE64[(v >> 12) & 63];
        *o++ = i + 1 < n ? BASE64[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

} // namespace

void encode_kitty(std::string& s, const unsigned char* image, const Palette& palette,
                  const Cadre& c, std::vector<unsigned char>& travail) {
    // A view into `travail`, valid until that buffer changes.
    const auto png = png_indexe(image, palette, c.largeur, c.hauteur, travail);
    std::string donnees;
    base64(donnees, png.data(), png.size());
    for (std::size_t i = 0; i < donnees.size() || i == 0; i += MORCEAU) {
        // 10000 characters go as 4096, 4096 and 1808; only the last says m=0.
        const bool dernier = i + MORCEAU >= donnees.size();
        s += "\x1b_G";
        if (i == 0) {
            // Quiet (q=2): the terminal answers nothing that could be taken for keys.
            s += "a=T,f=100,q=2,C=1,p=1,i=";
            ajoute_nombre(s, IMAGE_KITTY);
            s += ",s=";
            ajoute_nombre(s, c.largeur);
            s += ",v=";
            ajoute_nombre(s, c.hauteur);
            s += ",X=";
            ajoute_nombre(s, c.dx);
            s += ",Y=";
            ajoute_nombre(s, c.dy);
            s += ',';
        }
        s += dernier ? "m=0;" : "m=1;";
        s.append(donnees, i, MORCEAU);
        s += "\x1b\\";
    }
}

void efface_kitty(std::string& s) {
    s += "\x1b_Ga=d,d=I,q=2,i=";
    ajoute_nombre(s, IMAGE_KITTY);
    s += "\x1b\\";
}

} // namespace toupie::plateforme
