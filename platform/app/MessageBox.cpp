#include "platform/app/MessageBox.h"

#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Gamepad.h"
#include "platform/app/HeldAxes.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/TerminateSignal.h"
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

// What wrapMessage examined on this thread (wrapMessageWork).
thread_local uint64_t wrapWork = 0;

// Characters, not bytes: a UTF-8 continuation byte does not count.
size_t characters(std::string_view text) {
    wrapWork += text.size();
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
    wrapWork += at;
    return at;
}

// ---- the box's own process ----------------------------------------------------------------

// SDL shows its box from a process it forks from the caller's thread. That process is known
// here by a fork hook that runs in it: on a thread inside the box's call it notes its id where
// the game reads it (memory both share) and asks to be killed when the game ends, however the
// game ends (a force quit after an ignored close included). A process that was under the game
// before (a shell's process substitution, a logger) is never one of these.
constexpr int kBoxSlots = 8;

struct BoxProcesses {
    std::atomic<pid_t> pids[kBoxSlots];
};

BoxProcesses* boxProcesses = nullptr; // shared with the forked processes; made once
std::atomic<unsigned> nextBoxSlot{0};
// On the thread inside a box's call: the slot its process notes itself in (-1 elsewhere), and
// the process that called.
thread_local int boxSlot = -1;
thread_local pid_t boxCaller = 0;

std::mutex& boxForkGate() {
    static std::mutex gate;
    return gate;
}

// A box's fork (one made on a thread inside a box's call) holds the gate while it forks: it
// waits for the threads inside a stretch of library calls (holdOffBoxForks).
void beforeFork() {
    if (boxSlot >= 0) boxForkGate().lock();
}
void afterFork() {
    if (boxSlot >= 0) boxForkGate().unlock();
}

void onForkedChild() {
    afterFork();
    if (boxSlot < 0 || !boxProcesses) return;
    boxProcesses->pids[boxSlot].store(getpid());
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The game may have ended before the request was made.
    if (getppid() != boxCaller) _exit(1);
}

void prepareBoxProcesses() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* shared =
            mmap(nullptr, sizeof(BoxProcesses), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return;
        boxProcesses = new (shared) BoxProcesses();
        pthread_atfork(&beforeFork, &afterFork, &onForkedChild);
    });
}

// While a box's call runs on this thread: a process forked from it is the box's.
class BoxCall {
public:
    BoxCall() {
        if (!boxProcesses) return;
        boxSlot = static_cast<int>(nextBoxSlot++ % kBoxSlots);
        boxCaller = getpid();
        boxProcesses->pids[boxSlot].store(0);
    }
    ~BoxCall() {
        if (boxSlot >= 0 && boxProcesses) boxProcesses->pids[boxSlot].store(0);
        boxSlot = -1;
    }
    BoxCall(const BoxCall&) = delete;
    BoxCall& operator=(const BoxCall&) = delete;
};

// The parent process of `pid`, from /proc; 0 when it cannot be read.
long parentOf(pid_t pid) {
    const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    FILE* stat = std::fopen(statPath.c_str(), "r");
    if (!stat) return 0;
    char line[512];
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // "<pid> (<name>) <state> <parent> ...": the name may hold spaces and parentheses.
    const char* nameEnd = read ? std::strrchr(line, ')') : nullptr;
    char state = 0;
    long parent = 0;
    if (!nameEnd || std::sscanf(nameEnd + 1, " %c %ld", &state, &parent) != 2) return 0;
    return parent;
}

// Ends the boxes' processes: on an exit without teardown they would otherwise outlive the game
// for a moment, the box's window still up. A noted id whose process is no longer the game's
// child (reaped, and the id taken again) is left alone.
void endBoxProcesses() {
    if (!boxProcesses) return;
    const pid_t self = getpid();
    for (std::atomic<pid_t>& slot : boxProcesses->pids) {
        const pid_t pid = slot.load();
        if (pid > 0 && parentOf(pid) == self) kill(pid, SIGKILL);
    }
}

// To standard error, every line led by its source as a trace's: the text may hold a song's
// file name or title, a script's error, with line breaks of their own.
void logAlert(const std::string& caption, const std::string& text) {
    std::string logged;
    for (const std::string& line : rt::traceLines(__FILE__, __LINE__, caption + ": " + text))
        logged += line + '\n';
    std::fwrite(logged.data(), 1, logged.size(), stderr);
    std::fflush(stderr);
}

std::atomic<int> boxesUp{0};

struct BoxUp {
    BoxUp() { ++boxesUp; }
    ~BoxUp() { --boxesUp; }
    BoxUp(const BoxUp&) = delete;
    BoxUp& operator=(const BoxUp&) = delete;
};

// ---- what goes on while the box is up -------------------------------------------------------

// SDL's box under X11 is a window of its own, marked transient for the game's window. A window
// manager gives it the keyboard; without one the keyboard stays with the game's window, which
// gets every key while the box waits for a click on OK. So while the box is up, a connection
// of its own to the server looks for it and gives it the focus; when the box closes, the focus
// goes back where it was before (the game's window, or the pointer's), at once: the server may
// take the box's window down later (on a loaded machine, well after its process ended), and a
// focus left on it would then fall to the root window, the game would count it as lost and,
// with no window manager to give it back, stay paused for good. A focus elsewhere when the box
// closes (the player's, or a window manager's frame) stays there.
//
// A key held as the box comes up (the Enter that asked for what the alert refuses, most often)
// must not close it: the server repeats a held key as a release and a press, and SDL's box takes
// that for a press of its own, so Enter held past the repeat delay would close the box before the
// player has read it. So while a key the server repeats is down from before the box, and the
// keyboard is the game's, this connection holds the keyboard (an active grab: no window gets a
// key) until every such key has been let go; a key pressed meanwhile is nobody's. Taken at once,
// before the box shows, the hold stands whatever window manager gives the box the focus, and
// whenever; modifiers, which the server does not repeat, are left alone, and a grab another
// client holds already leaves the keyboard as it was. The game's window sees only the grab's
// focus events, which SDL passes over, but SDL lets go of every key as its box comes up: a key
// whose release the hold takes is not left down in the game. The hold ends when the box closes
// or a terminate signal comes, and with this connection in any case.
//
// A terminate signal while the box is up (the desktop logging out, the player away) closes
// the box as a window manager's close button does, and the game then ends as on a close; a box
// that cannot be closed so (not found, no X11, or one that does not answer) leaves the process
// to end at once with code 0, without its teardown, kCloseWait after the signal.
//
// Errors (a window gone meanwhile) are only answers on that connection.
class AlertWatch {
public:
    AlertWatch(const Window* parent, std::string caption, std::string text)
        : caption_(std::move(caption)), text_(std::move(text)) {
        const LostWindowWatch* watch = parent ? parent->lostWatch() : nullptr;
        if (watch) parent_ = static_cast<xcb_window_t>(watch->xWindow());
        closedFd_ = eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    // The box is closed.
    ~AlertWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        if (closedFd_ >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(closedFd_, &one, sizeof one);
        }
        thread_.join();
        if (closedFd_ >= 0) close(closedFd_);
    }
    AlertWatch(const AlertWatch&) = delete;
    AlertWatch& operator=(const AlertWatch&) = delete;

private:
    // How long a box asked to close for a terminate signal may take before the process ends.
    static constexpr auto kCloseWait = std::chrono::seconds(1);
    // The box appears within a moment, unless the machine is loaded: the search goes on while
    // it is up, at a slower pace after a while.
    static constexpr auto kQuickSearch = std::chrono::seconds(5);
    static constexpr auto kSearchStep = std::chrono::milliseconds(10);
    static constexpr auto kSlowSearchStep = std::chrono::milliseconds(100);

    bool closed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_;
    }

    // Sleeps until the box closes, a terminate signal comes (unless it has already), or the
    // time has passed. The watch's X calls are stretches a box's fork waits for; the sleep is
    // none.
    void waitFor(std::chrono::milliseconds time, bool forTerminate) {
        working_.unlock();
        pollfd wakes[2] = {{closedFd_, POLLIN, 0}, {TerminateSignals::wakeFd(), POLLIN, 0}};
        const int count = forTerminate && wakes[1].fd >= 0 ? 2 : 1;
        if (closedFd_ < 0)
            std::this_thread::sleep_for(kSearchStep);
        else
            poll(wakes, count, static_cast<int>(time.count()));
        working_.lock();
    }

    void run() {
        // The thread starts as the box's process is forked, and a new thread's first calls
        // allocate the most (its caches are refilled, under the allocator's locks): they come
        // wholly before the fork or wholly after it.
        working_ = holdOffBoxForks();
        xcb_connection_t* connection = nullptr;
        if (parent_ != XCB_NONE) {
            connection = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(connection) != 0) {
                xcb_disconnect(connection);
                connection = nullptr;
            }
        }
        const xcb_window_t root =
            connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root : XCB_NONE;
        // Keys that go elsewhere (the player left the game) stay there.
        const std::optional<xcb_window_t> focus = connection ? currentFocus(connection) : std::nullopt;
        const xcb_window_t before = focus.value_or(XCB_NONE);
        const bool focusing = focus && (before == parent_ || before == root || before == XCB_NONE ||
                                        before == XCB_INPUT_FOCUS_POINTER_ROOT);
        if (focusing) holdTheKeyboard(connection, root);
        xcb_window_t box = XCB_NONE;
        const auto quickUntil = std::chrono::steady_clock::now() + kQuickSearch;
        while (!closed() && !TerminateSignals::requested()) {
            if (connection && box == XCB_NONE) {
                box = findTheBox(connection, root);
                if (box != XCB_NONE && focusing) {
                    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, box, XCB_CURRENT_TIME);
                    xcb_flush(connection);
                }
            }
            if (holding_) keepHolding(connection);
            const bool searching = connection && box == XCB_NONE;
            const bool quick = std::chrono::steady_clock::now() < quickUntil;
            waitFor(holding_ || (searching && quick) ? kSearchStep
                    : searching                      ? kSlowSearchStep
                                                     : std::chrono::milliseconds(-1),
                    true);
        }
        if (holding_) letTheKeyboardGo(connection);
        if (TerminateSignals::requested()) {
            closeForTerminate(connection, root, box);
        } else if (connection && focusing) {
            giveTheFocusBack(connection, root, box, before);
        }
        if (connection) xcb_disconnect(connection);
        working_.unlock();
    }

    // ---- keys held from before the box ----------------------------------------------------

    using Keys = std::array<uint8_t, 32>; // a bit per key code, as the server sends them

    static std::optional<Keys> keysDown(xcb_connection_t* connection) {
        xcb_query_keymap_reply_t* reply =
            xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
        if (!reply) return std::nullopt;
        Keys keys{};
        std::memcpy(keys.data(), reply->keys, keys.size());
        std::free(reply);
        return keys;
    }

    // Takes the keyboard when a key the server repeats is down.
    void holdTheKeyboard(xcb_connection_t* connection, xcb_window_t root) {
        if (!connection) return;
        xcb_get_keyboard_control_reply_t* control =
            xcb_get_keyboard_control_reply(connection, xcb_get_keyboard_control(connection), nullptr);
        const std::optional<Keys> down = keysDown(connection);
        bool any = false;
        if (control && down && control->global_auto_repeat) {
            for (size_t i = 0; i < held_.size(); ++i) {
                held_[i] = (*down)[i] & control->auto_repeats[i];
                any = any || held_[i] != 0;
            }
        }
        std::free(control);
        if (!any) return;
        xcb_grab_keyboard_reply_t* grab =
            xcb_grab_keyboard_reply(connection,
                                    xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        holding_ = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(grab);
        // The keys may have been let go before the grab.
        if (holding_) keepHolding(connection);
    }

    // Lets the keyboard go once the keys held from before the box are all up.
    void keepHolding(xcb_connection_t* connection) {
        // The key events the grab brought are nobody's (errors of this connection's requests
        // come here too, and are only answers).
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
        const std::optional<Keys> down = keysDown(connection);
        for (size_t i = 0; down && i < held_.size(); ++i)
            if ((held_[i] & (*down)[i]) != 0) return;
        letTheKeyboardGo(connection);
    }

    void letTheKeyboardGo(xcb_connection_t* connection) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        holding_ = false;
        held_.fill(0);
        // Answered: the keyboard is free before the box, or the game, reads on.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
    }

    // Asks the box to close as a window manager does (its WM_DELETE_WINDOW protocol); ends the
    // process if it has not closed in time.
    void closeForTerminate(xcb_connection_t* connection, xcb_window_t root, xcb_window_t box) {
        const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
        bool asked = false;
        while (!closed() && std::chrono::steady_clock::now() < deadline) {
            if (connection && box == XCB_NONE) box = findTheBox(connection, root);
            if (connection && box != XCB_NONE && !asked) {
                askToClose(connection, box);
                asked = true;
            }
            waitFor(kSearchStep, false);
        }
        // Held to the end: the box cannot be counted as closed while the process leaves.
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        TRACE("asked to end while the alert \"", caption_,
              "\" was up, which did not close: the game ends at once");
        logAlert(caption_, text_);
        std::fflush(stdout);
        endBoxProcesses();
        std::_Exit(0);
    }

    static void askToClose(xcb_connection_t* connection, xcb_window_t box) {
        const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
        if (protocols == XCB_NONE || deleteWindow == XCB_NONE) return;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = box;
        message.type = protocols;
        message.data.data32[0] = deleteWindow;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, box, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
    }

    static xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return found;
    }

    // The box has closed. Where the focus is the box's (its window may still be up), or fell to
    // the root or to no window, it goes back where it was: to the pointer's window if it
    // followed the pointer, else to the game's window.
    void giveTheFocusBack(xcb_connection_t* connection, xcb_window_t root, xcb_window_t box,
                          xcb_window_t before) const {
        const std::optional<xcb_window_t> focus = currentFocus(connection);
        if (!focus || *focus == parent_) return;
        const bool theBoxs = *focus == box || (box == XCB_NONE && *focus == findTheBox(connection, root));
        if (!theBoxs && *focus != root && *focus != XCB_NONE && *focus != XCB_INPUT_FOCUS_POINTER_ROOT)
            return;
        if (before == XCB_INPUT_FOCUS_POINTER_ROOT) {
            if (*focus == XCB_INPUT_FOCUS_POINTER_ROOT) return;
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                                XCB_CURRENT_TIME);
        } else {
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, parent_, XCB_CURRENT_TIME);
        }
        // Waits for the answer: the server has acted on the request before the game reads its
        // window's events again.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    static std::optional<xcb_window_t> currentFocus(xcb_connection_t* connection) {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        if (!reply) return std::nullopt;
        const xcb_window_t focus = reply->focus;
        std::free(reply);
        return focus;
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

    std::string caption_;
    std::string text_;
    xcb_window_t parent_ = XCB_NONE;
    int closedFd_ = -1;
    // On the watch's thread: it is inside a stretch of X calls (holdOffBoxForks); the keyboard
    // is held, for these keys.
    std::unique_lock<std::mutex> working_;
    bool holding_ = false;
    Keys held_{};
    std::mutex mutex_;
    bool closed_ = false;
    std::thread thread_;
};

// ---- input that came while the box was up --------------------------------------------------

// Of each controller's axis (by instance id and axis): the motions the drop kept.
using KeptMotions = std::map<std::pair<int, int>, int>;

// Presses, clicks and typing: what would act on the screen behind the box, a stick or trigger
// pushed past the press threshold among them. Releases stay, so that a key held when the box came
// is not left down, and so do an axis's motions back within the threshold, counted.
int keepUnlessPress(void* kept, SDL_Event* event) {
    switch (event->type) {
    case SDL_CONTROLLERAXISMOTION:
        if (std::abs(gamepad::axisValue(event->caxis.value)) > gamepad::PressThreshold) return 0;
        ++(*static_cast<KeptMotions*>(kept))[{event->caxis.which, event->caxis.axis}];
        return 1;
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

// SDL passes over a controller's pushes while none of the game's windows has the keyboard, keeping
// the axis's last reading, and the box has it: read only once the game's window has it back, a
// push made while the box was up would reach the game then as a push made after it. So for the
// box's time SDL reads the controllers in the background too, and the drop after the box sees
// every motion. The game sets this hint nowhere else: its value before is the environment's,
// which a reset gives back once no box is up.
class ControllersReadInTheBackground {
public:
    ControllersReadInTheBackground() {
        if (boxes_++ == 0)
            SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1", SDL_HINT_OVERRIDE);
    }
    ~ControllersReadInTheBackground() {
        if (--boxes_ == 0) SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
    }
    ControllersReadInTheBackground(const ControllersReadInTheBackground&) = delete;
    ControllersReadInTheBackground& operator=(const ControllersReadInTheBackground&) = delete;

private:
    static inline std::atomic<int> boxes_{0};
};

// An axis still pushed as the box closes (pushed while it was up, or before and held through) is
// held (HeldAxes.h), to the side it is pushed to; its motions the drop kept reach the game first.
// Any other axis acts on its first push.
void holdThePushedAxes(const KeptMotions& kept) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        SDL_GameController* controller = SDL_GameControllerFromInstanceID(id);
        if (!controller) continue;
        for (int axis = 0; axis < gamepad::AxisCount; ++axis) {
            const double value = gamepad::axisValue(
                SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis)));
            if (std::abs(value) <= gamepad::PressThreshold) continue;
            const auto queued = kept.find({id, axis});
            HeldAxes::hold(id, axis, value > 0 ? 1 : -1, queued == kept.end() ? 0 : queued->second);
        }
    }
}

// Whatever the player pressed while the box was up was meant for the box (or came before it
// took the keyboard), not for the game: none of it reaches the game after the box.
void dropInputOfTheBox(Window* window) {
    // Every event the server sent the game's window until now is read before the drop.
    if (window) window->settle();
    SDL_PumpEvents();
    KeptMotions kept;
    SDL_FilterEvents(&keepUnlessPress, &kept);
    holdThePushedAxes(kept);
}

BoxShower& boxShower() {
    static BoxShower shower;
    return shower;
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
    wrapWork += lines.size();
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

uint64_t wrapMessageWork() {
    return wrapWork;
}

std::unique_lock<std::mutex> holdOffBoxForks() {
    return std::unique_lock<std::mutex>(boxForkGate());
}

bool alertShowing() {
    return boxesUp.load() > 0;
}

BoxShower setBoxShower(BoxShower shower) {
    BoxShower previous = std::move(boxShower());
    boxShower() = std::move(shower);
    return previous;
}

void showMessageBox(const std::string& caption, const std::string& text) {
    // Once the game is asked to end, no box waits for a player who is not there.
    if (!TerminateSignals::requested() && (boxShower() || haveDisplay())) {
        Application* app = Application::current();
        Window* window = app ? app->window() : nullptr;
        SDL_Window* parent = window ? window->sdlWindow() : nullptr;
        const std::string wrapped = wrapMessage(text);
        int shown = -1;
        prepareBoxProcesses();
        {
            const BoxUp up;
            const ControllersReadInTheBackground controllers;
            AlertWatch watch(window, caption, text);
            {
                const BoxCall call;
                shown = boxShower() ? boxShower()(caption, wrapped, parent)
                                    : SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(),
                                                               wrapped.c_str(), parent);
            }
            // Dropped before the watch gives the keyboard back to the game's window: a key
            // pressed once it has is the game's, however late this thread gets here.
            if (shown == 0 && !TerminateSignals::requested()) dropInputOfTheBox(window);
        }
        if (shown == 0 && !TerminateSignals::requested()) return;
    }
    // A box a terminate signal closed is written to the log too, for the player who was not
    // there to read.
    logAlert(caption, text);
}

void installFatalHandler() {
    rt::setFatalHandler([](const std::string& message) { showMessageBox("Error", message); });
}

} // namespace app
