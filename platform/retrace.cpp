#include "platform/retrace.h"

#include "platform/console.h"

namespace toupie::plateforme {

namespace {

bool parti = false;
Nanosecondes origine = 0;
std::int64_t vue = -1; // the last retrace observed, counted from the origin
std::uint64_t observees = 0;

} // namespace

Horloge horloge = horloge_systeme;
void (*en_attendant)(Nanosecondes) = nullptr;

// Whole periods first, so that nothing overflows however long the program runs.
Nanosecondes debut_retrace(std::int64_t k) {
    const std::int64_t tours = k / PERIODE_DENOMINATEUR, reste = k % PERIODE_DENOMINATEUR;
    return tours * PERIODE_NUMERATEUR +
           (reste * PERIODE_NUMERATEUR + PERIODE_DENOMINATEUR - 1) / PERIODE_DENOMINATEUR;
}

std::int64_t retrace_a(Nanosecondes t) {
    const Nanosecondes tours = t / PERIODE_NUMERATEUR, reste = t % PERIODE_NUMERATEUR;
    return tours * PERIODE_DENOMINATEUR + reste * PERIODE_DENOMINATEUR / PERIODE_NUMERATEUR;
}

void retrace_depart() {
    parti = true;
    origine = horloge.maintenant();
    vue = -1;
}

bool retrace_observe() {
    if (!parti) retrace_depart();
    Nanosecondes t = horloge.maintenant() - origine;
    if (t < (vue < 0 ? 0 : debut_retrace(vue))) {
        // A clock that went back: start over from now rather than sleep until
        // it catches up.
        retrace_depart();
        t = 0;
    }
    std::int64_t k = retrace_a(t);
    if (k <= vue) {
        // None due: wait for the next one here rather than let the caller spin.
        const Nanosecondes echeance = origine + debut_retrace(vue + 1);
        if (en_attendant != nullptr) en_attendant(echeance);
        horloge.dort_jusqu_a(echeance);
        t = horloge.maintenant() - origine;
        k = retrace_a(t < 0 ? 0 : t);
        if (k <= vue) return false; // woken early
    }
    vue = k; // the ones missed in between count as this one
    ++observees;
    return true;
}

std::uint64_t retraces_observees() {
    return observees;
}

} // namespace toupie::plateforme
