#pragma once
// Notices when the window is destroyed from outside (another X client closing it, a window
// manager's kill) so that the application can treat it as a close request. Under X11 a call
// on a vanished window raises an X error, whose default handler ends the process with code 1;
// while a watch lives, errors about its window (and, once it is gone, every error of its
// teardown) only mark it lost. So does the connection closed by the server (the client
// killed), which Xlib would otherwise end the process for: the display stays dead and the run
// ends as on a close. Other video drivers have no such case: lost() stays false.
//
// It also gives the frame loop its sleep between frames under X11 (waitForInput): a wait on
// the display connection itself. SDL's own blocking wait wakes itself by sending an event to
// the window, which, once another client has destroyed the window, is an X error on a
// connection of SDL's that ends the process when SDL closes it.

struct SDL_Window;

namespace app {

class LostWindowWatch {
public:
    explicit LostWindowWatch(SDL_Window* window);
    ~LostWindowWatch();
    LostWindowWatch(const LostWindowWatch&) = delete;
    LostWindowWatch& operator=(const LostWindowWatch&) = delete;

    bool lost() const;
    // lost(), after a look at what the server has sent so far for the window's destruction,
    // without waiting (the frame loop reads the window's events only between frames). A frame
    // asks before it draws: the software GL driver, drawing into a window that another client
    // destroyed in the meantime, crashed on its own buffers.
    bool checkLost();
    // The connection to the display is gone (with the window): a call that waits for the
    // server's answer would wait for good.
    bool disconnected() const;
    // Waits for the X server's answers to what was sent so far, so that errors about a gone
    // window reach this watch rather than the handler SDL puts back when it closes the display.
    void settle();
    // Sleeps until the display connection has something to read (input, a window event, a
    // close, the connection's end), a terminate signal comes, or timeoutMs has passed (at most a second; NaN
    // or below 0 returns at once), sending nothing to the server. Returns at once while something is read
    // already or the window is gone. false, without waiting, where there is no X connection to wait on: the
    // caller waits its own way.
    bool waitForInput(double timeoutMs);

    // The X display and window id (the alert box takes the keyboard from it; tests destroy it
    // from outside); null and 0 under other drivers.
    void* xDisplay() const { return display_; }
    unsigned long xWindow() const { return xid_; }

private:
    void* display_ = nullptr;
    unsigned long xid_ = 0;
    bool installed_ = false;
};

} // namespace app
