#include "platform/app/MessageBox.h"

#include <SDL.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/Window.h"
#include "runtime/Error.h"
#include "runtime/Text.h"

namespace app {

namespace {

bool haveDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy"))
        return false;
#if defined(__linux__)
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
#else
    return true;
#endif
}

// Characters, not bytes: a UTF-8 continuation byte does not count.
size_t characters(std::string_view text) {
    size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The byte length of the first `count` characters of text (a UTF-8 continuation byte does not
// start a character), reading no further than those.
size_t bytesOf(std::string_view text, size_t count) {
    size_t at = 0;
    for (size_t seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return at;
}

// ---- the box's keyboard focus -------------------------------------------------------------

// SDL's box under X11 is a window of its own, marked transient for the game's window. A window
// manager gives it the keyboard; without one the keyboard stays with the game's window, which
// gets every key while the box waits for a click on OK. So while the box is up, its own
// connection to the server looks for it and gives it the focus, then gives the focus back to
// the game's window if it went nowhere when the box closed. Errors (a window gone meanwhile)
// are only answers on that connection.
class AlertFocus {
public:
    // The game's window under X11, else nothing is done.
    explicit AlertFocus(const Window* parent) {
        const LostWindowWatch* watch = parent ? parent->lostWatch() : nullptr;
        if (!watch || watch->xWindow() == 0) return;
        parent_ = static_cast<xcb_window_t>(watch->xWindow());
        thread_ = std::thread([this] { run(); });
    }
    // The box is closed.
    ~AlertFocus() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    AlertFocus(const AlertFocus&) = delete;
    AlertFocus& operator=(const AlertFocus&) = delete;

private:
    // The box appears within a moment; one that has not in this time is left to the player.
    static constexpr auto kSearch = std::chrono::seconds(5);
    static constexpr auto kSearchStep = std::chrono::milliseconds(10);
    static constexpr int kGoneChecks = 50;

    void run() {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) == 0) focusTheBox(connection);
        xcb_disconnect(connection);
    }

    void focusTheBox(xcb_connection_t* connection) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // Keys that go elsewhere (the player left the game) stay there.
        if (!focusIsOursOrNowhere(connection, root)) return;
        xcb_window_t box = XCB_NONE;
        const auto deadline = std::chrono::steady_clock::now() + kSearch;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!closed_ && box == XCB_NONE && std::chrono::steady_clock::now() < deadline) {
            lock.unlock();
            box = findTheBox(connection, root);
            if (box != XCB_NONE) {
                xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, box, XCB_CURRENT_TIME);
                xcb_flush(connection);
            }
            lock.lock();
            if (box == XCB_NONE) wake_.wait_for(lock, kSearchStep, [this] { return closed_; });
        }
        wake_.wait(lock, [this] { return closed_; });
        lock.unlock();
        // The box's process has ended, but the server may not have taken its window down yet;
        // once it has, the focus the box had (ours, or one the box took itself before it was
        // found) falls back to the root or to no window, and goes back to the game's window.
        // A focus elsewhere stays there (the player's, or a window manager's frame); the game
        // waits only while the box's window still holds it, for a while at most.
        for (int wait = 0; wait < kGoneChecks; ++wait) {
            const std::optional<xcb_window_t> focus = currentFocus(connection);
            if (!focus || *focus == parent_ || *focus == XCB_INPUT_FOCUS_POINTER_ROOT) return;
            if (*focus == root || *focus == XCB_NONE) {
                xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, parent_, XCB_CURRENT_TIME);
                xcb_flush(connection);
                return;
            }
            const bool boxHoldsIt =
                box != XCB_NONE ? *focus == box : findTheBox(connection, root) != XCB_NONE;
            if (!boxHoldsIt) return;
            std::this_thread::sleep_for(kSearchStep);
        }
    }

    static std::optional<xcb_window_t> currentFocus(xcb_connection_t* connection) {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        if (!reply) return std::nullopt;
        const xcb_window_t focus = reply->focus;
        std::free(reply);
        return focus;
    }

    // The keyboard focus is the game's window or no window in particular.
    bool focusIsOursOrNowhere(xcb_connection_t* connection, xcb_window_t root) const {
        const std::optional<xcb_window_t> focus = currentFocus(connection);
        return focus && (*focus == parent_ || *focus == root || *focus == XCB_NONE ||
                         *focus == XCB_INPUT_FOCUS_POINTER_ROOT);
    }

    // A shown top-level window transient for the game's window.
    xcb_window_t findTheBox(xcb_connection_t* connection, xcb_window_t root) const {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (!tree) return XCB_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        xcb_window_t found = XCB_NONE;
        // Topmost first: the box is the newest window.
        for (int i = count - 1; i >= 0 && found == XCB_NONE; --i) {
            const xcb_window_t window = children[i];
            if (window == parent_) continue;
            xcb_get_property_reply_t* transient = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
                nullptr);
            const bool ours = transient && xcb_get_property_value_length(transient) == 4 &&
                              *static_cast<const xcb_window_t*>(xcb_get_property_value(transient)) == parent_;
            std::free(transient);
            if (!ours) continue;
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, window), nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) found = window;
            std::free(attributes);
        }
        std::free(tree);
        return found;
    }

    xcb_window_t parent_ = XCB_NONE;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool closed_ = false;
    std::thread thread_;
};

// ---- input that came while the box was up --------------------------------------------------

// Presses, clicks and typing: what would act on the screen behind the box. Releases stay, so
// that a key held when the box came is not left down.
int keepUnlessPress(void*, SDL_Event* event) {
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_JOYBUTTONDOWN:
        return 0;
    default:
        return 1;
    }
}

// Whatever the player pressed while the box was up was meant for the box (or came before it
// took the keyboard), not for the game: none of it reaches the game after the box.
void dropInputOfTheBox(Window* window) {
    // Every event the server sent the game's window until now is read before the drop.
    if (window) window->settle();
    SDL_PumpEvents();
    SDL_FilterEvents(&keepUnlessPress, nullptr);
}

} // namespace

std::string wrapMessage(const std::string& text, size_t columns, size_t maxLines) {
    columns = std::max<size_t>(columns, 1);
    maxLines = std::max<size_t>(maxLines, 1);
    // One pass that stops once a line more than the box shows is made, and that never reads a
    // word further than the room left on its line: texts quote a parser's last token whole,
    // and a token of megabytes must cost no more than the box's thirty lines.
    std::vector<std::string> lines;
    const auto full = [&] { return lines.size() > maxLines; };
    std::string_view rest = text;
    for (bool more = true; more && !full();) {
        const size_t end = rest.find('\n');
        more = end != std::string_view::npos;
        std::string_view paragraph = rest.substr(0, end);
        rest = more ? rest.substr(end + 1) : std::string_view();
        std::string line;
        size_t width = 0;
        for (size_t start; !full() && (start = paragraph.find_first_not_of(' ')) != std::string_view::npos;) {
            paragraph.remove_prefix(start);
            std::string_view word = paragraph.substr(0, paragraph.find(' '));
            paragraph.remove_prefix(word.size());
            while (!word.empty() && !full()) {
                const size_t room = width == 0 ? columns : columns - std::min(columns, width + 1);
                const size_t fits = bytesOf(word, room);
                if (fits == word.size()) {
                    if (width > 0) line += ' ';
                    line += word;
                    width += (width > 0) + characters(word);
                    break;
                }
                if (width > 0) {
                    lines.push_back(std::exchange(line, std::string()));
                    width = 0;
                    continue;
                }
                // A word longer than a line, in pieces of a line each.
                lines.emplace_back(word.substr(0, fits));
                word.remove_prefix(fits);
            }
        }
        if (!full()) lines.push_back(std::move(line));
    }
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        lines.back() = "...";
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

void showMessageBox(const std::string& caption, const std::string& text) {
    if (haveDisplay()) {
        Application* app = Application::current();
        Window* window = app ? app->window() : nullptr;
        SDL_Window* parent = window ? window->sdlWindow() : nullptr;
        const std::string wrapped = wrapMessage(text);
        int shown = -1;
        {
            AlertFocus focus(window);
            shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), wrapped.c_str(), parent);
        }
        if (shown == 0) {
            dropInputOfTheBox(window);
            return;
        }
    }
    // The text may hold a song's file name or title: no control character of it reaches the
    // terminal.
    std::cerr << rt::logText(caption) << ": " << rt::logText(text, rt::LineBreaks::kept) << std::endl;
}

void installFatalHandler() {
    rt::setFatalHandler([](const std::string& message) { showMessageBox("Error", message); });
}

} // namespace app
