// The one mesh of the program: vertices, faces and their counts.
#pragma once

#include <cstdint>

namespace toupie {

constexpr std::int16_t MAX_SOMMETS = 75;    // vertex capacity of unObjet
constexpr std::int16_t MAX_POLYGONES = 150; // face capacity of unObjet

struct _3D {
    float x, y, z;
};

// A point of the 320x200 picture; not clipped, may lie off the screen.
struct _2D {
    std::int16_t x, y;
};

struct _sommet {
    _2D ecran; // screen point of the current frame
    _3D local; // model-space position, as read from the file
    _3D monde; // transformed position of the current frame
};

struct _tri {
    std::int16_t a, b, c; // indices into the merged vertex array
    unsigned char col;    // palette index of the current frame
    float z;              // depth key: sum of the three monde.z
    _3D normale;          // unit normal of the current frame
};

struct _objet {
    std::int16_t nbsommet;
    std::int16_t nbpolygone;
    _sommet sommet[MAX_SOMMETS];
    _tri poly[MAX_POLYGONES];
};

extern _objet unObjet;

} // namespace toupie
