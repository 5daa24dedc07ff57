#include "model/asc.h"
