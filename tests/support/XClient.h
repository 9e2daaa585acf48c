#pragma once
// A connection of a test's own to its X server, as another client has (the alert box's process,
// a player's other window): where the keyboard's focus is and moving it, a window shown
// transient for the game's as SDL's alert box is, whether such a box is up, whether any client
// holds the keyboard, and the server's own clock. Through libxcb, linked by the programs that
// use it (the alert tests'); inert when it cannot connect. Each call is a stretch of library
// calls a box's fork waits for (holdOffBoxForks): the client runs on threads of the game's
// process.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/app/MessageBox.h"

namespace testsupport {

class XClient {
public:
    XClient() {
        const Inside inside = app::holdOffBoxForks();
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) == 0)
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XClient() {
        const Inside inside = app::holdOffBoxForks();
        xcb_disconnect(connection_);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    xcb_window_t root() const { return root_; }

    // The window that has the focus (XCB_NONE, or XCB_INPUT_FOCUS_POINTER_ROOT for the window
    // under the pointer); nullopt without an answer.
    std::optional<xcb_window_t> focus() const {
        const Inside inside = app::holdOffBoxForks();
        return focusNow();
    }
    // Waits (for at most 10 s) until the focus is on the window.
    bool waitForFocusOn(xcb_window_t window) const {
        return waitFor([&] { return focus() == window; });
    }
    void setFocus(xcb_window_t window) {
        const Inside inside = app::holdOffBoxForks();
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        focusNow(); // answered: done
    }

    // A shown top-level window, transient for `parent` as SDL's box is for the game's window.
    xcb_window_t showTransientFor(xcb_window_t parent) {
        const Inside inside = app::holdOffBoxForks();
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 100, 100, 300, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR,
                            XCB_ATOM_WINDOW, 32, 1, &parent);
        xcb_map_window(connection_, window);
        focusNow();
        return window;
    }
    void destroy(xcb_window_t window) {
        const Inside inside = app::holdOffBoxForks();
        xcb_destroy_window(connection_, window);
        focusNow();
    }
    // Waits (for at most 10 s) until a window transient for `parent` is shown: SDL's box is up.
    bool waitForABoxOver(xcb_window_t parent) const {
        return waitFor([&] { return boxOver(parent); });
    }

    // No client holds the keyboard: this one can take it (and lets it go at once).
    bool keyboardFree() {
        const Inside inside = app::holdOffBoxForks();
        xcb_grab_keyboard_reply_t* grab =
            xcb_grab_keyboard_reply(connection_,
                                    xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        const bool taken = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(grab);
        if (taken) {
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
            focusNow(); // answered: let go
        }
        return taken;
    }

    // The server's time now, in milliseconds (the time its own events, key repeats among them,
    // keep to): the time of a change it makes for this client, on a window of the client's own.
    std::optional<uint32_t> now() {
        if (root_ == XCB_NONE) return std::nullopt;
        const Inside inside = app::holdOffBoxForks();
        if (clock_ == XCB_NONE) {
            clock_ = xcb_generate_id(connection_);
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(connection_, 0, clock_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        }
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, clock_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            0, nullptr);
        xcb_flush(connection_);
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const bool changed = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            const uint32_t time = changed ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            std::free(event);
            if (changed) return time;
        }
        return std::nullopt;
    }

private:
    using Inside = std::unique_lock<std::mutex>;

    std::optional<xcb_window_t> focusNow() const {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        if (!reply) return std::nullopt;
        const xcb_window_t focus = reply->focus;
        std::free(reply);
        return focus;
    }

    template <class Seen> static bool waitFor(const Seen& seen) {
        for (int i = 0; i < 1000; ++i) {
            if (seen()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool boxOver(xcb_window_t parent) const {
        const Inside inside = app::holdOffBoxForks();
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree) return false;
        bool found = false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_property_reply_t* transient =
                xcb_get_property_reply(connection_,
                                       xcb_get_property(connection_, 0, children[i],
                                                        XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
                                       nullptr);
            found = transient && xcb_get_property_value_length(transient) == 4 &&
                    *static_cast<const xcb_window_t*>(xcb_get_property_value(transient)) == parent;
            std::free(transient);
        }
        std::free(tree);
        return found;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t clock_ = XCB_NONE; // made at the first look at the clock
};

} // namespace testsupport
