// A Wayland compositor for the window tests: Debian's weston, shown in an X
// server of its own (its headless back end has no seat, which SDL needs to start).
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

#include "tests/support/terminal.h"
#include "tests/support/xvfb.h"

namespace toupie::test {

class Weston {
  public:
    // Started and ready, or pret() false (with why in raison()); `sans_ecran`:
    // on its headless back end, which has no seat.
    explicit Weston(bool sans_ecran = false);
    // An output of `largeur` x `hauteur` in an X server larger by a margin
    // (the pointer can leave the output and come in again, which weston needs
    // to see before it follows the pointer), with the configuration `ini`.
    Weston(int largeur, int hauteur, const std::string& ini);
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    bool pret() const { return raison_.empty(); }
    const std::string& raison() const { return raison_; }
    pid_t pid() const { return pid_; }
    const std::string& display_x() const { return x_.display; } // where its output shows
    // What a client of this compositor has in its environment, and nothing of X.
    std::map<std::string, std::optional<std::string>> environnement() const;

  private:
    void lance(bool sans_ecran, int largeur, int hauteur, const std::string& ini);

    Dossier dossier_; // XDG_RUNTIME_DIR, 0700 as the library wants it
    Xvfb x_;
    pid_t pid_ = -1;
    std::string raison_;
};

} // namespace toupie::test
