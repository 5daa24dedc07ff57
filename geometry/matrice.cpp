#include "geometry/matrice.h"
