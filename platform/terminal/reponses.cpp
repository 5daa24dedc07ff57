#include "platform/terminal/reponses.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/monotone.h"

namespace toupie::plateforme {

namespace {

constexpr char ESC = '\x1b';

bool parametre(char c) {
    return (c >= '0' && c <= '9') || c == ';' || c == ':';
}

// A string ended by ST (ESC \) from `debut` on.
int jusqu_a_st(std::string_view s, std::size_t debut) {
    for (std::size_t i = debut; i + 1 < s.size(); ++i) {
        if (s[i] == ESC) return s[i + 1] == '\\' ? static_cast<int>(i + 2) : 0;
    }
    if (s.size() > LONGUEUR_REPONSE_MAX) return 0;
    return -1;
}

// CSI ? ... c, CSI ? ... S, CSI ? ... $ y.
int csi_prive(std::string_view s) {
    std::size_t i = 3;
    while (i < s.size() && parametre(s[i]) && i < LONGUEUR_REPONSE_MAX)
        ++i;
    if (i >= s.size()) return -1;
    if (s[i] == 'c' || s[i] == 'S') return static_cast<int>(i + 1);
    if (s[i] != '$') return 0;
    if (i + 1 >= s.size()) return -1;
    return s[i + 1] == 'y' ? static_cast<int>(i + 2) : 0;
}

// CSI 4 ; h ; w t and CSI 6 ; h ; w t, CSI 8 ; rows ; columns t: sizes.
int csi_taille(std::string_view s) {
    if (s[2] != '4' && s[2] != '6' && s[2] != '8') return 0;
    if (s.size() < 4) return -1;
    if (s[3] != ';') return 0;
    std::size_t i = 4;
    while (i < s.size() && (parametre(s[i])) && i < 64)
        ++i;
    if (i >= s.size()) return -1;
    return s[i] == 't' ? static_cast<int>(i + 1) : 0;
}

} // namespace

int longueur_reponse(std::string_view s) {
    if (s.empty() || s[0] != ESC) return 0;
    if (s.size() < 3) {
        if (s.size() == 2 && s[1] != '[' && s[1] != 'P' && s[1] != '_') return 0;
        return -1;
    }
    switch (s[1]) {
    case '[':
        if (s[2] == '?') return csi_prive(s);
        return csi_taille(s);
    case 'P': // DCS 1 $ r ... ST (DECRQSS), DCS 1 + r ... ST (XTGETTCAP), 0 for an error
        if (s[2] != '0' && s[2] != '1') return 0;
        if (s.size() < 4) return -1;
        if (s[3] != '$' && s[3] != '+') return 0;
        if (s.size() < 5) return -1;
        if (s[4] != 'r') return 0;
        return jusqu_a_st(s, 5);
    case '_': // APC G ... ST: the graphics protocol's answer
        if (s[2] != 'G') return 0;
        return jusqu_a_st(s, 3);
    default:
        return 0;
    }
}

void trie(Tri& t, std::int64_t maintenant_ms, void (*recue)(std::string_view)) {
    std::size_t i = 0;
    const std::string_view s = t.lus;
    while (i < s.size()) {
        const std::size_t echap = s.find(ESC, i);
        if (echap != i) { // keys up to the next Escape
            const std::size_t fin = echap == std::string_view::npos ? s.size() : echap;
            t.touches.append(s.substr(i, fin - i));
            i = fin;
            continue;
        }
        const int n = longueur_reponse(s.substr(i));
        if (n > 0) {
            const std::string_view r = s.substr(i, static_cast<std::size_t>(n));
            if (r.size() > 3 && r[2] == '?' && r.back() == 'c') t.fin_des_reponses = true;
            if (recue != nullptr) recue(r);
            i += static_cast<std::size_t>(n);
        } else if (n < 0 && maintenant_ms - t.arrivee_ms < DELAI_REPONSE_MS) {
            break; // the rest may come
        } else {
            t.touches += ESC; // an Escape key, what follows is sorted again
            ++i;
        }
    }
    t.lus.erase(0, i);
}

namespace {

struct Attente {
    int fd = -1;
    void (*recue)(std::string_view) = nullptr;
    Tri tri;
    bool fin = false; // the input is at its end
};

// Made at its first use: the console may be used before main.
Attente& attente() {
    static Attente a;
    return a;
}

} // namespace

void reponses_attendues(int fd, void (*recue)(std::string_view)) {
    Attente& a = attente();
    a.fd = fd;
    a.recue = recue;
    a.tri.fin_des_reponses = false;
    a.fin = false;
}

bool reponses_sur(int fd) {
    Attente& a = attente();
    return fd >= 0 && a.fd == fd;
}

void reponses_oublie() {
    Attente& a = attente();
    a.fd = -1;
    a.recue = nullptr;
    a.tri.touches += a.tri.lus; // what was read stays for the keyboard
    a.tri.lus.clear();
}

void reponses_lit(int attente_ms) {
    Attente& a = attente();
    if (a.fd < 0) return;
    const std::int64_t limite = attente_ms < 0 ? -1 : monotone_ms() + attente_ms;
    for (;;) {
        // A reply begun is waited for at most until its delay.
        int pas = attente_ms < 0
                      ? -1
                      : static_cast<int>(std::max<std::int64_t>(0, limite - monotone_ms()));
        if (!a.tri.lus.empty()) {
            const auto reste = a.tri.arrivee_ms + DELAI_REPONSE_MS - monotone_ms() + 1;
            pas = pas < 0 ? static_cast<int>(std::max<std::int64_t>(0, reste))
                          : std::min(pas, static_cast<int>(std::max<std::int64_t>(0, reste)));
        }
        pollfd p{a.fd, POLLIN, 0};
        const int n = poll(&p, 1, pas);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            char t[4096];
            const ssize_t k = read(a.fd, t, sizeof t);
            if (k > 0) {
                a.tri.lus.append(t, static_cast<std::size_t>(k));
                a.tri.arrivee_ms = monotone_ms();
            } else if (k == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                a.fin = true;
            }
        } else if (n < 0) {
            a.fin = true;
        }
        trie(a.tri, monotone_ms(), a.recue);
        if (a.tri.fin_des_reponses) {
            // Answers come in the order asked: nothing more to look for.
            reponses_oublie();
            return;
        }
        if (!a.tri.touches.empty() || a.fin) return;
        if (attente_ms >= 0 && monotone_ms() >= limite) return;
    }
}

bool reponses_touche() {
    Attente& a = attente();
    return !a.tri.touches.empty() || a.fin;
}

int reponses_getch() {
    Attente& a = attente();
    if (a.tri.touches.empty()) return a.fin ? 0 : -1;
    const auto c = static_cast<unsigned char>(a.tri.touches.front());
    a.tri.touches.erase(0, 1);
    return c;
}

} // namespace toupie::plateforme
