#include "platform/terminal/png.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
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
    // A row like the one above: 2 (the filter "up"), then `largeur` zeros.
    void pareille(std::uint64_t largeur) {
        a = (a + 2) % BASE;
        b = (b + (largeur + 1) % BASE * a) % BASE;
    }
    std::uint32_t valeur() const { return static_cast<std::uint32_t>(b << 16 | a); }
};

// A zlib stream of one deflate block, written for the shape of a scaled
// frame: each run of one colour is a literal and a copy of the byte before,
// each row like the row above it filtered to zeros and copied the same way. A
// general compressor spends most of its time finding those repeats. The
// block's codes are its own, the same for every picture and sent before it:
// a copy of 258 bytes in 2 bits, its distance (always 1) in 1, so that the
// rows a larger window repeats cost little.
class Deflate {
  public:
    explicit Deflate(std::vector<unsigned char>& sortie) : o_(sortie) {
        o_.push_back(0x78); // deflate, 32K window
        o_.push_back(0x01);
        const Codes& c = codes();
        bits(1, 1); // the last block
        bits(2, 2); // its own codes
        for (const Longueur& e : c.entete)
            bits(e.valeur, e.bits);
    }
    void litteral(unsigned v) { bits(codes().symbole[v].valeur, codes().symbole[v].bits); }
    // `n` bytes of value `v` (1 at least), after the row's filter byte or a byte of another value.
    void suite(unsigned v, int n) {
        suite_en(v, n, [this](const Longueur& c) { bits(c.valeur, c.bits); });
    }
    // A row like the one above: the filter "up" and `largeur` zeros, the same
    // bits each time, put together once a width.
    void pareille(int largeur) {
        static int largeur_faite = -1;
        static std::vector<Longueur> mots;
        if (largeur != largeur_faite) {
            largeur_faite = largeur;
            mots.clear();
            Longueur mot{0, 0};
            auto ajoute = [&mot](const Longueur& c) {
                if (mot.bits + c.bits > 32) {
                    mots.push_back(mot);
                    mot = {0, 0};
                }
                mot.valeur |= c.valeur << mot.bits;
                mot.bits += c.bits;
            };
            ajoute(codes().symbole[2]);
            suite_en(0, largeur, ajoute);
            mots.push_back(mot);
        }
        for (const Longueur& m : mots)
            bits(m.valeur, m.bits);
    }
    void fin(std::uint32_t adler) {
        litteral(256);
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
    static constexpr int SYMBOLES = 286; // 256 bytes, the end, 29 lengths
    struct Codes {
        Longueur symbole[SYMBOLES]; // bit-reversed, as they are sent
        Longueur copie[259];        // each length 3..258: its code, extra bits and distance 1
        std::vector<Longueur> entete;
    };
    // Bits of each symbol's code: the filter "up" (2) and 0 5, other bytes 9,
    // copies of 258 bytes 2, of 3 to 98 bytes 7, longer ones and the end 8 (a
    // complete code: 2/32 + 254/512 + 1/4 + 20/128 + 9/256 = 1).
    static int taille(int symbole) {
        if (symbole == 0 || symbole == 2) return 5;
        if (symbole < 256) return 9;
        if (symbole == 285) return 2;
        return symbole >= 257 && symbole <= 276 ? 7 : 8;
    }
    static unsigned inverse(unsigned v, int n) {
        unsigned r = 0;
        for (int i = 0; i < n; ++i)
            r |= ((v >> i) & 1) << (n - 1 - i);
        return r;
    }
    // The canonical code of each of `n` symbols from its size in bits.
    static void canonique(const int* tailles, int n, Longueur* codes) {
        int nombre[16] = {}, suivant[16] = {};
        for (int s = 0; s < n; ++s)
            ++nombre[tailles[s]];
        nombre[0] = 0;
        for (int b = 1, code = 0; b < 16; ++b)
            suivant[b] = code = (code + nombre[b - 1]) << 1;
        for (int s = 0; s < n; ++s)
            if (tailles[s] != 0)
                codes[s] = {inverse(static_cast<unsigned>(suivant[tailles[s]]++), tailles[s]),
                            tailles[s]};
    }
    static Codes fais_codes() {
        Codes c{};
        int tailles[SYMBOLES];
        for (int s = 0; s < SYMBOLES; ++s)
            tailles[s] = taille(s);
        canonique(tailles, SYMBOLES, c.symbole);
        static const int base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int l = 3; l <= 258; ++l) {
            int k = 28;
            while (base[k] > l)
                --k;
            const Longueur& s = c.symbole[257 + k];
            // The distance's code, 0, after the extra bits.
            c.copie[l] = {s.valeur | static_cast<std::uint32_t>(l - base[k]) << s.bits,
                          s.bits + extra[k] + 1};
        }
        // The header: 286 symbols, 1 distance, then the sizes of the code
        // that gives the sizes (only 9, 8, 7, 5, 2 and 1 are used), in the
        // format's order, then each symbol's size and the distance's, 1.
        int tailles_tailles[19] = {};
        tailles_tailles[9] = 1, tailles_tailles[7] = 2, tailles_tailles[8] = 3;
        tailles_tailles[5] = 4, tailles_tailles[2] = 5, tailles_tailles[1] = 5;
        Longueur code_taille[19]{};
        canonique(tailles_tailles, 19, code_taille);
        static const int ordre[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
        constexpr int ENVOYEES = 18; // up to size 1's
        c.entete.push_back({SYMBOLES - 257, 5});
        c.entete.push_back({0, 5});
        c.entete.push_back({ENVOYEES - 4, 4});
        for (int k = 0; k < ENVOYEES; ++k)
            c.entete.push_back({static_cast<std::uint32_t>(tailles_tailles[ordre[k]]), 3});
        for (int s = 0; s < SYMBOLES; ++s)
            c.entete.push_back(code_taille[tailles[s]]);
        c.entete.push_back(code_taille[1]);
        return c;
    }
    static const Codes& codes() {
        static const Codes c = fais_codes();
        return c;
    }
    // The codes of `n` bytes of value `v`: the byte, then a copy of the byte
    // before in pieces of 258 at most, none shorter than 3.
    template <class Envoi> static void suite_en(unsigned v, int n, Envoi&& envoi) {
        const Codes& c = codes();
        envoi(c.symbole[v]);
        if (n <= 3) {
            for (int k = 1; k < n; ++k)
                envoi(c.symbole[v]);
            return;
        }
        for (int reste = n - 1; reste > 0;) {
            const int l = reste <= 258 ? reste : reste - 258 < 3 ? reste - 3 : 258;
            reste -= l;
            envoi(c.copie[l]);
        }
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

// The end of the run of one index that begins at `sx`: eight bytes compared at a time.
int fin_de_suite(const unsigned char* source, int sx) {
    const std::uint64_t motif = 0x0101010101010101ULL * source[sx];
    int fin = sx + 1;
    for (; fin + 8 <= LARGEUR_VGA; fin += 8) {
        std::uint64_t huit;
        std::memcpy(&huit, source + fin, 8);
        if (const std::uint64_t autres = huit ^ motif; autres != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return fin + std::countr_zero(autres) / 8;
            else
                return fin + std::countl_zero(autres) / 8;
        }
    }
    while (fin < LARGEUR_VGA && source[fin] == source[sx])
        ++fin;
    return fin;
}

// A row made from its source row, unfiltered, and counted in the checksum.
void rangee(Deflate& z, Adler& adler, const unsigned char* source,
            const int (&fin_colonne)[LARGEUR_VGA + 1]) {
    adler.suite(0, 1); // no filter
    z.litteral(0);
    for (int sx = 0; sx < LARGEUR_VGA;) {
        const unsigned char i = source[sx]; // a run of one index
        const int fin = fin_de_suite(source, sx);
        const int n = fin_colonne[fin] - fin_colonne[sx];
        sx = fin;
        if (n <= 0) continue;
        z.suite(i, n);
        adler.suite(i, static_cast<std::uint64_t>(n));
    }
}

// Where each source column and row goes at the size last asked, worked out
// again only when it changes: the divisions cost more than the rows.
struct Disposition {
    int largeur = -1, hauteur = -1;
    int fin_colonne[LARGEUR_VGA + 1]; // output columns of each source column
    int rangees[HAUTEUR_VGA];         // output rows that show each source row
};

const Disposition& disposition(int largeur, int hauteur) {
    static Disposition d;
    if (d.largeur != largeur || d.hauteur != hauteur) {
        d.largeur = largeur;
        d.hauteur = hauteur;
        debuts_colonnes(largeur, d.fin_colonne);
        std::fill(std::begin(d.rangees), std::end(d.rangees), 0);
        for (int y = 0; y < hauteur; ++y)
            ++d.rangees[source_de(y, hauteur, HAUTEUR_VGA)];
    }
    return d;
}

void idat(Fichier& f, const unsigned char* image, int largeur, int hauteur) {
    f.ouvre("IDAT");
    Deflate z(f.octets());
    const Disposition& d = disposition(largeur, hauteur);
    Adler adler;
    for (int sy = 0; sy < HAUTEUR_VGA; ++sy) {
        if (d.rangees[sy] == 0) continue;
        rangee(z, adler, image + static_cast<std::ptrdiff_t>(sy) * LARGEUR_VGA, d.fin_colonne);
        for (int k = 1; k < d.rangees[sy]; ++k) { // the same again
            z.pareille(largeur);
            adler.pareille(static_cast<std::uint64_t>(largeur));
        }
    }
    z.fin(adler.valeur());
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
