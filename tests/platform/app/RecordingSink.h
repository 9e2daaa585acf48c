/*
 * Turns sink callbacks into text, so that a test can compare a run of events, in order, with a
 * list of expected strings. The overrides build a line with the private formatters and hand it to
 * add, which puts the time in front when a clock is set and appends the line to the log. A
 * subclass that overrides a callback without calling the version here leaves that call out of the
 * log. Tests match the lines literally, so a change in wording or spacing breaks their
 * expectations.
 */
#pragma once
// An event sink that writes every call as one line, with the clock's time where a test
// needs to see when it came.

#include <sstream>
#include <string>
#include <vector>

#include "platform/app/Clock.h"
#include "platform/app/EventSink.h"

namespace apptest {

class RecordingSink : public app::EventSink {
public:
    std::vector<std::string> log;
    // Borrowed and never deleted here, so it must outlive the calls logged while it is set.
    const app::Clock* clock = nullptr; // when set, lines start with "@<ms> "

    void onFrame() override { add("frame"); }
    void onKeyDown(const app::KeyInfo& k) override { add("down " + key(k)); }
    void onKeyUp(const app::KeyInfo& k) override { add("up " + key(k)); }
    void onTextInput(const std::string& s) override { add("text " + s); }
    void onMouseDown(app::MouseButton b, double x, double y) override {
        add("mouseDown " + button(b) + xy(x, y));
    }
    void onMouseUp(app::MouseButton b, double x, double y) override {
        add("mouseUp " + button(b) + xy(x, y));
    }
    void onMouseMove(double x, double y) override { add("move" + xy(x, y)); }
    void onMouseWheel(double d) override { add("wheel " + num(d)); }
    void onMouseLeave() override { add("leave"); }
    // With no key held the line is the bare "focusIn"; a held Return adds " [13/13]".
    void onFocusGained(const std::vector<app::KeyInfo>& keysDown) override {
        std::string line = "focusIn";
        for (const app::KeyInfo& k : keysDown)
            line += " [" + key(k) + "]";
        add(line);
    }
    void onFocusLost() override { add("focusOut"); }
    void onResize(int w, int h) override { add("resize " + std::to_string(w) + "x" + std::to_string(h)); }
    void onGamepadAdded(int id, const std::string& name) override {
        add("padAdded " + std::to_string(id) + " " + name);
    }
    void onGamepadRemoved(int id) override { add("padRemoved " + std::to_string(id)); }
    void onGamepadButton(int id, int b, bool down) override {
        add("padButton " + std::to_string(id) + " " + std::to_string(b) + (down ? " down" : " up"));
    }
    void onGamepadAxis(int id, int a, double v) override {
        add("padAxis " + std::to_string(id) + " " + std::to_string(a) + " " + num(v));
    }
    void onTouchBegin(int id, double x, double y) override {
        add("touchBegin " + std::to_string(id) + xy(x, y));
    }
    void onTouchMove(int id, double x, double y) override {
        add("touchMove " + std::to_string(id) + xy(x, y));
    }
    void onTouchEnd(int id, double x, double y) override { add("touchEnd " + std::to_string(id) + xy(x, y)); }
    void onExit(int code) override { add("exit " + std::to_string(code)); }

    // Default stream format: 10.0 gives "10" and 0.5 gives "0.5". Only six significant digits are
    // kept, so 1234567 becomes "1.23457e+06".
    static std::string num(double v) {
        std::ostringstream out;
        out << v;
        return out.str();
    }

private:
    void add(const std::string& line) {
        log.push_back(clock ? "@" + num(clock->nowMs()) + " " + line : line);
    }
    // Key code, character code, then what applies: X with shift gives "88/88 shift". Location 0
    // adds nothing.
    static std::string key(const app::KeyInfo& k) {
        return std::to_string(k.keyCode) + "/" + std::to_string(k.charCode) + (k.shift ? " shift" : "") +
               (k.ctrl ? " ctrl" : "") + (k.alt ? " alt" : "") +
               (k.location ? " loc" + std::to_string(k.location) : "");
    }
    static std::string button(app::MouseButton b) {
        return b == app::MouseButton::Left ? "left" : b == app::MouseButton::Middle ? "middle" : "right";
    }
    // Starts with a space, so callers append it directly.
    static std::string xy(double x, double y) { return " " + num(x) + "," + num(y); }
};

} // namespace apptest
