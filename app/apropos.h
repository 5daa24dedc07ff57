// What both programs say of themselves in --version and --help.
#pragma once

namespace toupie {

// Laid out by hand: clang-format 14 and 19 count the accented characters
// differently, and would each move the backslashes.
// clang-format off
#define TOUPIE_DROITS                                                                              \
    "Copyright (C) 2026 the toupie authors.\n"                                                     \
    "Licence MIT : <https://opensource.org/license/mit>.\n"                                        \
    "Ceci est un logiciel libre : vous pouvez le modifier et le redistribuer.\n"                   \
    "Il n'y a AUCUNE GARANTIE, dans la mesure permise par la loi.\n"

#define TOUPIE_ANOMALIES                                                                           \
    "Signalez les anomalies à <toupie@example.org>.\n"                                            \
    "Page d'accueil de toupie : <https://example.org/toupie>.\n"
// clang-format on

} // namespace toupie
