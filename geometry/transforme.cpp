#include "geometry/transforme.h"
