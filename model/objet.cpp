#include "model/objet.h"

namespace toupie {

_objet unObjet{};

} // namespace toupie
