// Variables of the environment that a test sets for itself, whatever its caller
// had (a CI job has no TERM, a user's shell has a TERM, a DISPLAY, a locale),
// given back as they were when the test ends, however it ends.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace toupie::test {

class VariablesFixees {
  public:
    // Each name with its value, or nullptr for a variable that must not be set.
    VariablesFixees(std::initializer_list<std::pair<const char*, const char*>> v) {
        for (const auto& [nom, valeur] : v)
            fixe(nom, valeur);
    }
    ~VariablesFixees() {
        for (auto g = gardes_.rbegin(); g != gardes_.rend(); ++g) {
            if (g->second)
                setenv(g->first.c_str(), g->second->c_str(), 1);
            else
                unsetenv(g->first.c_str());
        }
    }
    VariablesFixees(const VariablesFixees&) = delete;
    VariablesFixees& operator=(const VariablesFixees&) = delete;

    void fixe(const char* nom, const char* valeur) {
        std::optional<std::string> avant;
        if (const char* v = std::getenv(nom)) avant = v;
        gardes_.emplace_back(nom, std::move(avant));
        if (valeur)
            setenv(nom, valeur, 1);
        else
            unsetenv(nom);
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> gardes_;
};

} // namespace toupie::test
