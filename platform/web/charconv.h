// Put before every file of the web build (-include): the C++ library of this
// compiler reads no floating-point numbers with std::from_chars. These take
// the same decimal text through strtof and strtod of the C library (correctly
// rounded), with from_chars's result: the end of the number, and
// result_out_of_range, the value untouched, where the C library reports a
// range error. They serve the plain decimal form, the only one used.
#pragma once

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#if !defined(__cpp_lib_to_chars)
namespace std {

template <typename T, T (*conversion)(const char*, char**)>
from_chars_result from_chars_flottant_web(const char* debut, const char* fin, T& valeur) {
    char texte[128];
    const std::size_t n = static_cast<std::size_t>(fin - debut);
    if (n == 0 || n >= sizeof texte) return {debut, errc::invalid_argument};
    std::memcpy(texte, debut, n);
    texte[n] = '\0';
    char* arret = nullptr;
    const int avant = errno;
    errno = 0;
    const T v = conversion(texte, &arret);
    const int erreur = errno;
    errno = avant;
    if (arret == texte) return {debut, errc::invalid_argument};
    const char* suite = debut + (arret - texte);
    if (erreur == ERANGE) return {suite, errc::result_out_of_range};
    valeur = v;
    return {suite, errc{}};
}

inline from_chars_result from_chars(const char* debut, const char* fin, float& valeur,
                                    chars_format = chars_format::general) {
    return from_chars_flottant_web<float, std::strtof>(debut, fin, valeur);
}

inline from_chars_result from_chars(const char* debut, const char* fin, double& valeur,
                                    chars_format = chars_format::general) {
    return from_chars_flottant_web<double, std::strtod>(debut, fin, valeur);
}

} // namespace std
#endif
