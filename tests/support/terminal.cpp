/*
 * Starts a program on a pseudo-terminal and feeds what it writes to libvterm, whose screen the
 * tests then query. Output moves only while lit() runs, under attend(), fin() or a blocked
 * envoie(): the bytes go to sortie_ and to the emulator, whose answers gather in reponses_ and are
 * written back to the child. The screen readers therefore show the state at the last read, so a
 * test waits first and looks afterwards. Temporary folders and file helpers for such tests follow
 * at the end.
 */
#include "tests/support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <vterm.h>
}

namespace toupie::test {

namespace {

// Encodes one code point, with the lead byte giving the length: U+2580 takes the three-byte branch
// and becomes E2 96 80.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The default flag is read first because the conversion rewrites `c` as plain RGB and drops it.
// `c` is a copy, so the caller's cell keeps its own form.
Couleur convertit(const VTermScreen* vs, VTermColor c, bool fond) {
    const bool defaut = fond ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c);
    vterm_screen_convert_color_to_rgb(vs, &c);
    return {c.rgb.red, c.rgb.green, c.rgb.blue, defaut};
}

} // namespace

// libvterm calls this from inside vterm_input_write(), so both flags are current once lit()
// returns. The result 1 tells it that the property was accepted.
int Terminal::settermprop(int prop, void* val, void* user) {
    auto* t = static_cast<Terminal*>(user);
    auto* v = static_cast<VTermValue*>(val);
    if (prop == VTERM_PROP_CURSORVISIBLE) t->curseur_visible_ = v->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) t->ecran_alternatif_ = v->boolean != 0;
    return 1;
}

Terminal::Terminal(const Lancement& l) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(l.lignes);
    ws.ws_col = static_cast<unsigned short>(l.colonnes);
    int maitre = -1;
    const pid_t pid = forkpty(&maitre, nullptr, nullptr, &ws);
    if (pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid == 0) {
        // Nothing of the caller's display, terminal or multiplexer: what a
        // test needs of them, it says in `l.env`.
        for (const char* v :
             {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "COLORTERM", "TMUX", "STY"})
            unsetenv(v);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1); // the emulator decodes UTF-8
        // Under the sanitizers: what the window's system libraries leave is not ours.
        setenv("LSAN_OPTIONS", "suppressions=" TOUPIE_LSAN_SUPP ":print_suppressions=0", 1);
        // Applied after the defaults above, so that an entry of the test can replace or remove any
        // of them.
        for (const auto& [nom, valeur] : l.env) {
            if (valeur)
                setenv(nom.c_str(), valeur->c_str(), 1);
            else
                unsetenv(nom.c_str());
        }
        // _exit() ends the forked copy without running the test program's exit handlers or
        // flushing its inherited buffers. fin() then reports 126 for a bad folder and 127 for a
        // program that did not start.
        if (chdir(l.dossier.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (const auto& a : l.argv)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    pid_ = pid;
    maitre_ = maitre;
    // lit() reads until nothing is left, which would block for ever on a blocking descriptor.
    fcntl(maitre_, F_SETFL, fcntl(maitre_, F_GETFL) | O_NONBLOCK);
    // O_NOCTTY keeps this terminal from becoming the test process's controlling one. With this
    // descriptor open, settings can still be read after the child has closed its own.
    esclave_ = open(ptsname(maitre_), O_RDWR | O_NOCTTY);

    vt_ = vterm_new(l.lignes, l.colonnes);
    vterm_set_utf8(vt_, 1);
    vs_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer, not a copy, so the table must outlive the constructor. All
    // terminals can share it, since `this` travels separately as the user pointer.
    static VTermScreenCallbacks rappels{};
    rappels.settermprop = [](VTermProp p, VTermValue* v, void* u) {
        return settermprop(static_cast<int>(p), v, u);
    };
    vterm_screen_set_callbacks(vs_, &rappels, this);
    // Until this is enabled, libvterm ignores a program's switch to the alternate screen.
    vterm_screen_enable_altscreen(vs_, 1);
    vterm_screen_reset(vs_, 1);
    if (l.repond) {
        vterm_output_set_callback(
            vt_,
            [](const char* s, std::size_t n, void* u) {
                static_cast<Terminal*>(u)->reponses_.append(s, n);
            },
            this);
    }
}

Terminal::~Terminal() {
    // Once statut_ is set the child has been reaped and its pid may belong to another process, so
    // it must not be killed.
    if (pid_ > 0 && !statut_) {
        kill(pid_, SIGKILL);
        int st = 0;
        waitpid(pid_, &st, 0);
    }
    if (esclave_ >= 0) close(esclave_);
    if (maitre_ >= 0) close(maitre_);
    if (vt_) vterm_free(vt_);
}

void Terminal::envoie(std::string_view octets) {
    while (!octets.empty()) {
        const ssize_t n = write(maitre_, octets.data(), octets.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                lit(10ms); // the child may be blocked writing to us
                continue;
            }
            return;
        }
        octets.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Terminal::lit(std::chrono::milliseconds delai) {
    // With no descriptors, poll() is a plain sleep, so callers' time limits still run while output
    // is held.
    if (retenu_) {
        poll(nullptr, 0, static_cast<int>(delai.count()));
        return;
    }
    pollfd p{maitre_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(delai.count())) <= 0) return;
    char tampon[65536];
    for (;;) {
        const ssize_t n = read(maitre_, tampon, sizeof tampon);
        if (n <= 0) return;
        sortie_.append(tampon, static_cast<std::size_t>(n));
        vterm_input_write(vt_, tampon, static_cast<std::size_t>(n));
        if (!reponses_.empty()) {
            std::string r;
            // Emptied before sending: envoie() may call lit() again, which must not send the same
            // answers twice.
            r.swap(reponses_);
            envoie(r);
        }
    }
}

// The condition is tested before any read and once more at the limit. Slices of at most 20 ms let
// it be retested even when the child writes nothing.
bool Terminal::attend(const std::function<bool()>& condition, std::chrono::milliseconds delai) {
    const auto limite = std::chrono::steady_clock::now() + delai;
    for (;;) {
        if (condition()) return true;
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
            limite - std::chrono::steady_clock::now());
        if (reste <= 0ms) return condition();
        lit(std::min(reste, std::chrono::milliseconds(20)));
    }
}

// Rows are joined with a newline, so a text that wraps onto the next row is not found.
bool Terminal::attend_texte(std::string_view texte, std::chrono::milliseconds delai) {
    return attend([&] { return ecran().find(texte) != std::string::npos; }, delai);
}

void Terminal::lit_pendant(std::chrono::milliseconds duree) {
    attend([] { return false; }, duree);
}

std::string Terminal::ligne(int rangee) const {
    int lignes = 0, colonnes = 0;
    vterm_get_size(vt_, &lignes, &colonnes);
    std::string s;
    for (int c = 0; c < colonnes; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(vs_, VTermPos{rangee, c}, &cell);
        if (cell.width == 0) continue; // right half of a wide character
        s += cell.chars[0] ? utf8(cell.chars[0]) : std::string(" ");
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string Terminal::ecran() const {
    int lignes = 0, colonnes = 0;
    vterm_get_size(vt_, &lignes, &colonnes);
    std::string s;
    for (int r = 0; r < lignes; ++r) {
        if (r) s += '\n';
        s += ligne(r);
    }
    // Only empty rows at the bottom go; those above stay, so the string's line k is still row k.
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

Cellule Terminal::cellule(int rangee, int colonne) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vs_, VTermPos{rangee, colonne}, &cell);
    return {cell.chars[0], convertit(vs_, cell.fg, false), convertit(vs_, cell.bg, true)};
}

int Terminal::curseur_rangee() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.row;
}

int Terminal::curseur_colonne() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.col;
}

// The kernel's size and the emulator's must change together, or the child would draw for another
// grid than the one decoded here.
void Terminal::redimensionne(int lignes, int colonnes, int x_pixels, int y_pixels) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(lignes);
    ws.ws_col = static_cast<unsigned short>(colonnes);
    ws.ws_xpixel = static_cast<unsigned short>(x_pixels);
    ws.ws_ypixel = static_cast<unsigned short>(y_pixels);
    ioctl(maitre_, TIOCSWINSZ, &ws);
    vterm_set_size(vt_, lignes, colonnes);
}

void Terminal::signal(int sig) {
    kill(pid_, sig);
}

void Terminal::raccroche() {
    if (maitre_ >= 0) close(maitre_);
    maitre_ = -1; // lit() then only waits
}

// Keeps reading while it waits, since a child blocked on a full buffer would never end. The raw
// status is kept for later calls, as a child can be reaped only once; exit code 3 gives 768, to be
// read with WEXITSTATUS.
std::optional<int> Terminal::fin(std::chrono::milliseconds delai) {
    if (statut_) return statut_;
    const auto limite = std::chrono::steady_clock::now() + delai;
    for (;;) {
        int st = 0;
        const pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            statut_ = st;
            lit(50ms); // what the child wrote last
            return statut_;
        }
        if (std::chrono::steady_clock::now() >= limite) return std::nullopt;
        lit(10ms);
    }
}

termios Terminal::reglages() const {
    termios t{};
    tcgetattr(esclave_, &t);
    return t;
}

// Compared field by field, because a memcmp of the whole structure would also take in any padding.
bool Terminal::memes_reglages(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A zero timeout makes this a test of the present moment: 0 means that the descriptor is not
// writable now.
bool Terminal::sortie_pleine() const {
    pollfd p{esclave_, POLLOUT, 0};
    return poll(&p, 1, 0) == 0;
}

int Terminal::en_attente() const {
    int n = 0;
    ioctl(esclave_, FIONREAD, &n);
    return n;
}

Dossier::Dossier() {
    std::string modele = (std::filesystem::temp_directory_path() / "toupie-test-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so the name is copied only afterwards.
    if (!mkdtemp(modele.data())) throw std::runtime_error("mkdtemp failed");
    chemin_ = modele;
}

Dossier::~Dossier() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which in a destructor would end the
    // program.
    std::filesystem::remove_all(chemin_, ec);
}

std::string Dossier::ecrit(const std::string& nom, std::string_view contenu) const {
    const std::string p = chemin_ + "/" + nom;
    // For "bin/toupie" this makes bin first, as ofstream creates no folders.
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
    return p;
}

std::string Dossier::copie(const std::string& source, const std::string& nom) const {
    return ecrit(nom, lit_fichier(source));
}

std::string toupie_deplace(const Dossier& d) {
    const std::string p = d.copie(TOUPIE_BIN, "bin/toupie");
    // copie() carries over only the bytes, so the right to execute has to be given again.
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string lit_fichier(const std::string& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace toupie::test
