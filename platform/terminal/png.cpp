#include "platform/terminal/png.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/echelle.h"
#include "platform/vga.h"

namespace toupie::plateforme {

namespace {

// The checksum of the zlib stream, over the rows as they are made: a run of
// one byte costs the same however long it is.
struct Adler {
    static constexpr std::uint64_t BASE = 65521;
    std::uint64_t a = 1, b = 0;
    // `n` bytes of value `v`: a grows by n v, b by n a + v n (n + 1) / 2.
    void suite(unsigned v, std::uint64_t n) {
        const std::uint64_t m = n % BASE;
        const std::uint64_t triangle =
            n % 2 == 0 ? (n / 2) % BASE * ((n + 1) % BASE) % BASE : m * ((n + 1) / 2 % BASE) % BASE;
        b = (b + m * a + v * triangle) % BASE;
        a = (a + m * v) % BASE;
    }
    std::uint32_t valeur() const { return static_cast<std::uint32_t>(b << 16 | a); }
};

// A zlib stream of one deflate block with the fixed codes, written for the
// shape of a scaled frame: each run of one colour is three literals and a copy
// of the pixel before, each row like the row above a copy of it. A general
// compressor spends most of its time finding those repeats.
class Deflate {
  public:
    explicit Deflate(std::vector<unsigned char>& sortie) : o_(sortie) {
        o_.push_back(0x78); // deflate, 32K window
        o_.push_back(0x01);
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
    void fin(std::uint32_t adler) {
        code(256);
        if (n_ % 8 != 0) bits(0, 8 - n_ % 8);
        while (n_ >= 8)
            vide();
        for (int k = 24; k >= 0; k -= 8)
            o_.push_back(static_cast<unsigned char>(adler >> k));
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
        o_.push_back(static_cast<unsigned char>(acc_));
        acc_ >>= 8;
        n_ -= 8;
    }
    std::vector<unsigned char>& o_; // grows with what is sent, its memory kept
    std::uint64_t acc_ = 0;
    int n_ = 0;
};

// The PNG as it is written, in the caller's memory: each chunk's length and
// checksum put in when it closes.
class Fichier {
  public:
    explicit Fichier(std::vector<unsigned char>& octets) : o_(octets) { o_.clear(); }
    std::vector<unsigned char>& octets() { return o_; }
    void ajoute(const unsigned char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) // (insert() trips a false warning of GCC 12)
            o_.push_back(p[i]);
    }
    void mot(std::uint32_t v) {
        for (int k = 24; k >= 0; k -= 8)
            o_.push_back(static_cast<unsigned char>(v >> k));
    }
    void ouvre(const char (&type)[5]) {
        debut_ = o_.size();
        mot(0); // the length, once known
        ajoute(reinterpret_cast<const unsigned char*>(type), 4);
    }
    void ferme() {
        const std::size_t n = o_.size() - debut_ - 8;
        for (int k = 0; k < 4; ++k)
            o_[debut_ + static_cast<std::size_t>(k)] =
                static_cast<unsigned char>(n >> (24 - 8 * k));
        mot(static_cast<std::uint32_t>(crc32(0, o_.data() + debut_ + 4, static_cast<uInt>(n + 4))));
    }

  private:
    std::vector<unsigned char>& o_;
    std::size_t debut_ = 0;
};

void signature(Fichier& f) {
    static const unsigned char octets[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    f.ajoute(octets, 8);
}

void ihdr(Fichier& f, int largeur, int hauteur) {
    f.ouvre("IHDR");
    f.mot(static_cast<std::uint32_t>(largeur));
    f.mot(static_cast<std::uint32_t>(hauteur));
    const unsigned char entete[5] = {8, 3, 0, 0, 0}; // 8-bit indices into a palette
    f.ajoute(entete, 5);
    f.ferme();
}

void plte(Fichier& f, const Palette& palette) {
    f.ouvre("PLTE");
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            f.octets().push_back(composante_8(palette[i][k]));
    f.ferme();
}

// One row made from its source row, its filter byte first; the row's checksum.
std::uint32_t rangee(Deflate& z, const unsigned char* source,
                     const int (&fin_colonne)[LARGEUR_VGA + 1]) {
    Adler adler;
    adler.suite(0, 1); // no filter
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
        adler.suite(i, static_cast<std::uint64_t>(n));
    }
    return adler.valeur();
}

void idat(Fichier& f, const unsigned char* image, int largeur, int hauteur) {
    f.ouvre("IDAT");
    Deflate z(f.octets());
    const std::size_t ligne = static_cast<std::size_t>(largeur) + 1; // the filter byte first
    int fin_colonne[LARGEUR_VGA + 1]; // output columns of each source column
    debuts_colonnes(largeur, fin_colonne);
    auto adler = static_cast<std::uint32_t>(adler32(0, nullptr, 0));
    std::uint32_t adler_rangee = adler;
    int avant = -1;
    for (int y = 0; y < hauteur; ++y) {
        const int sy = source_de(y, hauteur, HAUTEUR_VGA);
        // (A row copy reaches 32K back at most: wider rows are written again.)
        if (sy != avant || ligne > 32768) {
            avant = sy;
            adler_rangee =
                rangee(z, image + static_cast<std::ptrdiff_t>(sy) * LARGEUR_VGA, fin_colonne);
        } else {
            z.copie(static_cast<int>(ligne), static_cast<int>(ligne));
        }
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, adler_rangee, static_cast<z_off_t>(ligne)));
    }
    z.fin(adler);
    f.ferme();
}

void iend(Fichier& f) {
    f.ouvre("IEND");
    f.ferme();
}

} // namespace

std::span<const unsigned char> png_indexe(const unsigned char* image, const Palette& palette,
                                          int largeur, int hauteur,
                                          std::vector<unsigned char>& travail) {
    Fichier f(travail);
    signature(f);
    ihdr(f, largeur, hauteur);
    plte(f, palette);
    idat(f, image, largeur, hauteur);
    iend(f);
    return travail;
}

} // namespace toupie::plateforme
