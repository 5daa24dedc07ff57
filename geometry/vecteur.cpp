#include "geometry/vecteur.h"
