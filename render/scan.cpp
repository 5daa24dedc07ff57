#include "render/scan.h"
