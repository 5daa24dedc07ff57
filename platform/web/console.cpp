// The console of the page: a terminal emulator in the page takes standard
// output and standard error and gives standard input (page.js and
// entree.js); the keyboard is read there too, and the clock is the page's.
// Every wait hands the page back to the browser, so that it can paint and
// deliver keys while the program's loop waits for a retrace or a key.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>

#include "platform/console.h"

// The page's side (page/programme.js), reached through the program's module.
EM_JS(void, page_mode_texte, (), { Module["toupie"].modeTexte(); });
EM_JS(void, page_brut, (int oui), { Module["toupie"].brut(oui != 0); });
EM_JS(int, page_touche_en_attente, (), { return Module["toupie"].toucheEnAttente() ? 1 : 0; });

namespace toupie::plateforme {

namespace {

Nanosecondes maintenant_page() {
    return static_cast<Nanosecondes>(emscripten_get_now() * 1e6); // ms, sub-ms precision
}

void dort_page(Nanosecondes echeance) {
    const Nanosecondes reste = echeance - maintenant_page();
    // Always through the browser's event loop, even when the time is up:
    // that is where the page paints and where keys arrive.
    emscripten_sleep(reste > 0 ? static_cast<unsigned>((reste + 999'999) / 1'000'000) : 0);
}

} // namespace

const Horloge horloge_systeme{maintenant_page, dort_page};

void console_mode_texte() {
    std::fflush(stdout); // what was written before the mode set shows before the clear
    page_mode_texte();   // clear, home, line mode with echo
}

bool console_touche_en_attente() {
    page_brut(1); // a single key, without Enter, must be seen
    return page_touche_en_attente() != 0;
}

// The page's terminal takes every write at once: stdio as it is.
bool console_ecrit(std::FILE* flux, std::string_view texte) {
    return std::fwrite(texte.data(), 1, texte.size(), flux) == texte.size();
}

std::int16_t console_getch() {
    page_brut(1);
    unsigned char c = 0;
    // Standard input's descriptor, past stdin's buffer: the read waits in the
    // page (entree.js) until a key comes.
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    page_brut(0);
    return static_cast<std::int16_t>(n == 1 ? c : 0);
}

} // namespace toupie::plateforme
