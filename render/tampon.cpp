#include "render/tampon.h"
