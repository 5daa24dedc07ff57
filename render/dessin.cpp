#include "render/dessin.h"
