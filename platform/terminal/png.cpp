#include "platform/terminal/png.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "platform/echelle.h"
#include "platform/vga.h"

namespace toupie::plateforme {

namespace {

// A zlib stream of one deflate block with the fixed codes, written for the
// shape of a scaled frame: each run of one colour is three literals and a copy
// of the pixel before, each row like the row above a copy of it. A general
// compressor spends most of its time finding those repeats.
class Deflate {
  public:
    explicit Deflate(unsigned char* sortie) : o_(sortie), debut_(sortie) {
        *o_++ = 0x78; // deflate, 32K window
        *o_++ = 0x01;
        bits(1, 1); // the last block
        bits(1, 2); // fixed codes
    }
    void litteral(unsigned v) { code(v); }
    // A copy of `longueur` bytes (3 at least) from `distance` back.
    void copie(int longueur, int distance) {
        while (longueur > 0) {
            // Pieces of 258 at most, none shorter than 3.
            const int n = longueur <= 258 ? longueur : longueur - 258 < 3 ? longueur - 3 : 258;
            longueur -= n;
            const Longueur& l = longueurs()[n];
            bits(l.valeur, l.bits);
            distance_(distance);
        }
    }
    std::size_t fin(std::uint32_t adler) {
        code(256);
        if (n_ % 8 != 0) bits(0, 8 - n_ % 8);
        while (n_ >= 8)
            vide();
        for (int k = 24; k >= 0; k -= 8)
            *o_++ = static_cast<unsigned char>(adler >> k);
        return static_cast<std::size_t>(o_ - debut_);
    }

  private:
    struct Longueur {
        std::uint32_t valeur;
        int bits;
    };
    static unsigned inverse(unsigned v, int n) {
        unsigned r = 0;
        for (int i = 0; i < n; ++i)
            r |= ((v >> i) & 1) << (n - 1 - i);
        return r;
    }
    static void code_fixe(unsigned symbole, unsigned& v, int& n) {
        if (symbole < 144)
            v = 0x30 + symbole, n = 8;
        else if (symbole < 256)
            v = 0x190 + symbole - 144, n = 9;
        else if (symbole < 280)
            v = symbole - 256, n = 7;
        else
            v = 0xC0 + symbole - 280, n = 8;
        v = inverse(v, n);
    }
    // Code and extra bits of each length 3..258, in the order they are sent.
    static const Longueur* longueurs() {
        static Longueur t[259];
        static bool pret = false;
        if (!pret) {
            static const int base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                         15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                         67, 83, 99, 115, 131, 163, 195, 227, 258};
            static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
            for (int l = 3; l <= 258; ++l) {
                int k = 28;
                while (base[k] > l)
                    --k;
                unsigned v;
                int n;
                code_fixe(257 + static_cast<unsigned>(k), v, n);
                t[l] = {v | static_cast<std::uint32_t>(l - base[k]) << n, n + extra[k]};
            }
            pret = true;
        }
        return t;
    }
    void distance_(int d) {
        static const int base[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                     33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        int k = 29;
        while (base[k] > d)
            --k;
        const int extra = k < 4 ? 0 : k / 2 - 1;
        bits(inverse(static_cast<unsigned>(k), 5) | static_cast<unsigned>(d - base[k]) << 5,
             5 + extra);
    }
    void code(unsigned symbole) {
        static unsigned v[288];
        static int n[288];
        static bool pret = false;
        if (!pret) {
            for (unsigned i = 0; i < 288; ++i)
                code_fixe(i, v[i], n[i]);
            pret = true;
        }
        bits(v[symbole], n[symbole]);
    }
    void bits(std::uint32_t v, int n) {
        acc_ |= static_cast<std::uint64_t>(v) << n_;
        n_ += n;
        if (n_ >= 32) {
            for (int i = 0; i < 4; ++i)
                vide();
        }
    }
    void vide() {
        *o_++ = static_cast<unsigned char>(acc_);
        acc_ >>= 8;
        n_ -= 8;
    }
    unsigned char* o_;
    unsigned char* debut_;
    std::uint64_t acc_ = 0;
    int n_ = 0;
};

} // namespace

std::span<const unsigned char> png_indexe(const unsigned char* image, const Palette& palette,
                                          int largeur, int hauteur,
                                          std::vector<unsigned char>& travail) {
    const std::size_t ligne = static_cast<std::size_t>(largeur) + 1; // the filter byte first
    const std::size_t borne = ligne * 2 * static_cast<std::size_t>(hauteur) + 4096;
    travail.resize(ligne + borne);
    unsigned char* rangee = travail.data();
    unsigned char* png = rangee + ligne;
    unsigned char* o = png;
    auto mot = [&o](std::uint32_t v) {
        for (int k = 24; k >= 0; k -= 8)
            *o++ = static_cast<unsigned char>(v >> k);
    };
    auto bloc = [&o, &mot](const char* type, unsigned char* debut) { // closes a chunk
        const auto n = static_cast<std::uint32_t>(o - debut - 8);
        unsigned char* t = debut;
        for (int k = 24; k >= 0; k -= 8)
            *t++ = static_cast<unsigned char>(n >> k);
        std::memcpy(t, type, 4);
        mot(static_cast<std::uint32_t>(crc32(0, debut + 4, n + 4)));
    };
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::memcpy(o, signature, 8);
    o += 8;
    unsigned char* debut = o;
    o += 8;
    mot(static_cast<std::uint32_t>(largeur));
    mot(static_cast<std::uint32_t>(hauteur));
    const unsigned char ihdr[5] = {8, 3, 0, 0, 0}; // 8-bit indices into a palette
    std::memcpy(o, ihdr, 5);
    o += 5;
    bloc("IHDR", debut);
    debut = o;
    o += 8;
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            *o++ = composante_8(palette[i][k]);
    bloc("PLTE", debut);
    debut = o;
    o += 8;

    Deflate z(o);
    int fin_colonne[LARGEUR_VGA + 1]; // output columns of each source column
    debuts_colonnes(largeur, fin_colonne);
    std::uint32_t adler = static_cast<std::uint32_t>(adler32(0, nullptr, 0));
    std::uint32_t adler_rangee = adler;
    int avant = -1;
    for (int y = 0; y < hauteur; ++y) {
        const int sy = source_de(y, hauteur, HAUTEUR_VGA);
        // (A row copy reaches 32K back at most: wider rows are written again.)
        if (sy != avant || ligne > 32768) {
            avant = sy;
            const unsigned char* source = image + static_cast<std::ptrdiff_t>(sy) * LARGEUR_VGA;
            unsigned char* r = rangee;
            *r++ = 0; // no filter
            z.litteral(0);
            for (int sx = 0; sx < LARGEUR_VGA;) {
                const unsigned char i = source[sx]; // a run of one index
                int fin = sx + 1;
                while (fin < LARGEUR_VGA && source[fin] == i)
                    ++fin;
                const int n = fin_colonne[fin] - fin_colonne[sx];
                sx = fin;
                if (n <= 0) continue;
                z.litteral(i);
                if (n > 3) {
                    z.copie(n - 1, 1);
                } else {
                    for (int k = 1; k < n; ++k)
                        z.litteral(i);
                }
                std::memset(r, i, static_cast<std::size_t>(n));
                r += n;
            }
            adler_rangee = static_cast<std::uint32_t>(
                adler32(adler32(0, nullptr, 0), rangee, static_cast<uInt>(ligne)));
        } else {
            z.copie(static_cast<int>(ligne), static_cast<int>(ligne));
        }
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, adler_rangee, static_cast<z_off_t>(ligne)));
    }
    o += z.fin(adler);
    bloc("IDAT", debut);
    debut = o;
    o += 8;
    bloc("IEND", debut);
    return {png, static_cast<std::size_t>(o - png)};
}

} // namespace toupie::plateforme
