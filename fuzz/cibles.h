// What the fuzzing harnesses and the replay tests check on one input: the
// bytes read as a model file, the object they leave, the frames drawn from it.
// Header only, so that the test programs use it without the fuzz build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/asc.h"
#include "model/objet.h"
#include "render/tampon.h"

namespace toupie::cible {

constexpr std::size_t TAILLE_MESSAGE = 256;

// The bytes as the reader sees a model file. The copy keeps the stream away
// from the caller's buffer and gives fmemopen a real address even for 0 bytes.
inline Lecture lit_octets(const std::uint8_t* octets, std::size_t taille, char* message,
                          std::size_t taille_message) {
    std::vector<char> copie(taille + 1, '\0');
    if (taille > 0) std::memcpy(copie.data(), octets, taille);
    std::FILE* flux = fmemopen(copie.data(), taille, "r");
    if (flux == nullptr) return Lecture::ouverture;
    const Lecture lecture = lireASC(flux, "fuzz.asc", message, taille_message);
    std::fclose(flux);
    return lecture;
}

// nullptr when the outcome of a read is sound, otherwise what is wrong with it.
inline const char* lecture_incoherente(Lecture lecture, const char* message,
                                       std::size_t taille_message) {
    if (lecture == Lecture::ok) {
        if (unObjet.nbsommet < 0 || unObjet.nbsommet > MAX_SOMMETS)
            return "nombre de sommets hors de la capacite";
        if (unObjet.nbpolygone < 0 || unObjet.nbpolygone > MAX_POLYGONES)
            return "nombre de faces hors de la capacite";
        for (std::int16_t f = 0; f < unObjet.nbpolygone; ++f) {
            const _tri& t = unObjet.poly[f];
            for (const std::int16_t s : {t.a, t.b, t.c}) {
                if (s < 0 || s >= unObjet.nbsommet) return "indice de sommet hors de l'objet";
            }
        }
        return nullptr;
    }
    if (lecture != Lecture::refus) return "ni accepte ni refuse";
    if (std::memchr(message, '\0', taille_message) == nullptr) return "message sans fin";
    if (taille_message > 1 && message[0] == '\0') return "refus sans message";
    return nullptr;
}

// The size of the message buffer handed to the reader: mostly roomy, but for
// one input in two as small as 1 to 40 bytes, so that a message written past
// its buffer shows.
inline std::size_t taille_message(const std::uint8_t* octets, std::size_t taille) {
    if (taille == 0 || octets[taille - 1] % 2 == 0) return TAILLE_MESSAGE;
    return 1U + octets[taille - 1] / 2U % 40U;
}

// The angles of the frames drawn for one input: a fixed spread, plus a few
// taken from the bytes so that the fuzzer can steer them.
inline std::size_t angles(const std::uint8_t* octets, std::size_t taille, std::int16_t (&a)[9]) {
    std::size_t n = 0;
    for (const int fixe : {0, 1, 45, 90, 179, 359})
        a[n++] = static_cast<std::int16_t>(fixe);
    unsigned somme = 0;
    for (std::size_t i = 0; i < taille; ++i)
        somme = somme * 31U + octets[i];
    a[n++] = static_cast<std::int16_t>(somme % 360U);
    if (taille >= 2) a[n++] = static_cast<std::int16_t>((octets[0] * 256U + octets[1]) % 360U);
    if (taille >= 1) a[n++] = static_cast<std::int16_t>((octets[taille - 1] * 7U) % 360U);
    return n;
}

// Coverage of this loop tells the fuzzer nothing and costs most of its time.
#if defined(__clang__)
#define TOUPIE_SANS_COUVERTURE __attribute__((no_sanitize("coverage")))
#else
#define TOUPIE_SANS_COUVERTURE
#endif

// nullptr when virtuel holds a picture of the drawing: the clear colour 0, or
// a face colour from 20 to 235.
TOUPIE_SANS_COUVERTURE inline const char* image_incoherente() {
    std::uint8_t interdite[256];
    for (int c = 0; c < 256; ++c)
        interdite[c] = c != 0 && (c < 20 || c > 235) ? 1 : 0;
    std::uint8_t faute = 0; // no branch in the loop, so that it runs fast
    for (int i = 0; i < TAILLE_TAMPON; ++i) {
        faute =
            static_cast<std::uint8_t>(faute | interdite[static_cast<unsigned char>(virtuel[i])]);
    }
    return faute != 0 ? "couleur hors de 20 a 235 dans l'image" : nullptr;
}

} // namespace toupie::cible
