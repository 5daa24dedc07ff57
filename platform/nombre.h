// A decimal number appended to an escape sequence being built: no locale, no
// temporary string.
#pragma once

#include <charconv>
#include <string>

namespace toupie::plateforme {

inline void ajoute_nombre(std::string& s, long long n) {
    char t[24];
    s.append(t, std::to_chars(t, t + sizeof t, n).ptr);
}

} // namespace toupie::plateforme
