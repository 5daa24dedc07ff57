/*
 * Turns a palettised VGA image into kitty graphics escapes appended to the caller's string. The
 * picture is scaled to the frame's size as 24-bit RGB, deflated by zlib, written as base64 and cut
 * into chunks. Display and deletion name the same image number, so the deletion removes what the
 * display sent.
 */
#include "platform/kitty.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/vga.h"

namespace toupie::plateforme {

namespace {

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t MORCEAU = 4096; // base64 bytes an escape at most, as the protocol asks

// Twenty characters hold the longest long long, sign included; to_chars writes no terminating
// zero, hence the end pointer.
void nombre(std::string& s, long long n) {
    char t[24];
    const auto r = std::to_chars(t, t + sizeof t, n);
    s.append(t, r.ptr);
}

void base64(std::string& s, const unsigned char* p, std::size_t n) {
    const std::size_t debut = s.size();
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
    // One or two bytes left over still give four characters: the single byte 0x4D becomes "TQ==".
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
    const std::size_t ligne = static_cast<std::size_t>(c.largeur) * 3;
    const std::size_t brut = ligne * static_cast<std::size_t>(c.hauteur);
    uLongf comprime = compressBound(static_cast<uLong>(brut));
    // One buffer holds the raw pixels, then room for the worst-case compressed size; sized before
    // the pointers below are taken, since growing it could move them.
    travail.resize(brut + comprime);
    unsigned char* rgb = travail.data();
    unsigned char* z = rgb + brut;

    unsigned char couleurs[256][3];
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            couleurs[i][k] = composante_8(palette[i][k]);
    static std::vector<int> colonne;
    const int largeur = c.largeur;
    colonne.resize(static_cast<std::size_t>(largeur));
    for (int x = 0; x < largeur; ++x)
        colonne[static_cast<std::size_t>(x)] = source_de(x, c.largeur, LARGEUR_VGA);
    // No source row is -1, so the first row is never copied from before the buffer.
    int avant = -1;
    for (int y = 0; y < c.hauteur; ++y) {
        unsigned char* o = rgb + ligne * static_cast<std::size_t>(y);
        const int sy = source_de(y, c.hauteur, HAUTEUR_VGA);
        if (sy == avant) { // the same source row as the row above
            std::memcpy(o, o - ligne, ligne);
            continue;
        }
        avant = sy;
        const unsigned char* source = image + sy * LARGEUR_VGA;
        for (int x = 0; x < largeur; ++x, o += 3)
            std::memcpy(o, couleurs[source[colonne[static_cast<std::size_t>(x)]]], 3);
    }
    // On entry comprime is the room available, on return the length written. Level 1 favours speed
    // over size.
    compress2(z, &comprime, rgb, static_cast<uLong>(brut), 1);

    std::string donnees;
    base64(donnees, z, comprime);
    // 10000 characters go as 4096, 4096 and 1808, marked m=1, m=1, m=0; only the first escape
    // carries the picture's settings.
    for (std::size_t i = 0; i < donnees.size() || i == 0; i += MORCEAU) {
        const bool dernier = i + MORCEAU >= donnees.size();
        s += "\x1b_G";
        if (i == 0) {
            // Quiet (q=2): the terminal answers nothing that could be taken for keys.
            s += "a=T,f=24,o=z,q=2,C=1,p=1,i=";
            nombre(s, IMAGE_KITTY);
            s += ",s=";
            nombre(s, c.largeur);
            s += ",v=";
            nombre(s, c.hauteur);
            s += ",X=";
            nombre(s, c.dx);
            s += ",Y=";
            nombre(s, c.dy);
            s += ',';
        }
        s += dernier ? "m=0;" : "m=1;";
        s.append(donnees, i, MORCEAU);
        s += "\x1b\\";
    }
}

void efface_kitty(std::string& s) {
    s += "\x1b_Ga=d,d=I,q=2,i=";
    nombre(s, IMAGE_KITTY);
    s += "\x1b\\";
}

} // namespace toupie::plateforme
