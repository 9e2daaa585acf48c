#pragma once
// The options menu's entries: the entry base and the category, the thirteen toggles, the
// two stepped entries (safe frames, frame-rate cap) and the four action entries. They live
// in one module, not one file per class: they are one small family that only the options
// menu creates.
//
// An entry works on the settings store in memory only; the options menu writes it to disk.
//
// Sections: entry base and category; toggles; stepped entries; action entries.

#include <string>
#include <vector>

#include "runtime/Reflect.h"

class Controls;

// ---- entry base and category ----

class Option : public rt::Object {
    RT_CLASS(Option)

    std::string description;
    std::string display; // the label; set from the subclass's updateDisplay on construction
    Bool acceptValues = false;

    // Runs on the whole entry (make<T>), so the label comes from the subclass's own
    // updateDisplay with its fields already at their initial values.
    void construct(const std::string& desc = std::string());

    // The base versions throw rt::Error with the value "stub!".
    virtual std::string getValue();
    virtual Bool press();
    virtual std::string updateDisplay();
    virtual Bool left();
    virtual Bool right();

    const std::string& getDisplay() const { return display; }
    Bool getAccept() const { return acceptValues; }
    const std::string& getDescription() const { return description; }
};

class OptionCategory : public rt::Object {
    RT_CLASS(OptionCategory)

    using Options = std::vector<Ref<Option>>;

    // Shared with whoever built the category: an entry appended to that list belongs to it.
    std::shared_ptr<Options> _options = std::make_shared<Options>();
    std::string _name = "New Category";

    void construct(const std::string& catName, std::shared_ptr<Options> options);

    const std::string& getName() const { return _name; }
    const std::shared_ptr<Options>& getOptions() const { return _options; }
};

// ---- toggles ----
// Each switches one boolean setting; the label names the state read from the store afresh.

#define TUVOLO_TOGGLE_OPTION(Cls)                                                                            \
    class Cls : public Option {                                                                              \
        RT_CLASS(Cls)                                                                                        \
        Bool press() override;                                                                               \
        std::string updateDisplay() override;                                                                \
    };

TUVOLO_TOGGLE_OPTION(AccuracyOption)
TUVOLO_TOGGLE_OPTION(FPSOption) // also shows or hides the frame-rate counter at once
TUVOLO_TOGGLE_OPTION(GhostTapOption)
TUVOLO_TOGGLE_OPTION(CpuStrums)
TUVOLO_TOGGLE_OPTION(MissSoundsOption)
TUVOLO_TOGGLE_OPTION(DistractionsAndEffectsOption)
TUVOLO_TOGGLE_OPTION(DownscrollOption)
TUVOLO_TOGGLE_OPTION(FlashingLightsOption)
TUVOLO_TOGGLE_OPTION(AntialiasingOption)
TUVOLO_TOGGLE_OPTION(SongPositionOption)
TUVOLO_TOGGLE_OPTION(BotPlay) // also traces the new value
TUVOLO_TOGGLE_OPTION(Optimization)
TUVOLO_TOGGLE_OPTION(GraphicLoading)

#undef TUVOLO_TOGGLE_OPTION

// ---- stepped entries ----

// The safe-frame count (1 to 20) behind the hit windows, stored as "frames".
class Judgement : public Option {
    RT_CLASS(Judgement)

    void construct(const std::string& desc);
    std::string getValue() override;
    Bool press() override;
    std::string updateDisplay() override;
    Bool left() override;
    Bool right() override;
};

// The frame-rate cap "fpsCap", in steps of ten up to 290; below 60 it jumps to the display's
// refresh rate.
class FPSCapOption : public Option {
    RT_CLASS(FPSCapOption)

    void construct(const std::string& desc);
    std::string getValue() override;
    Bool press() override;
    std::string updateDisplay() override;
    Bool left() override;
    Bool right() override;

    // The refresh rate of the window's display; 60 when the system does not know it, so that
    // a cap of 0 never reaches the frame rate.
    static Int refreshRate();
};

// ---- action entries ----

// Clears the settings to their defaults on every second press; the first arms it.
class ResetSettings : public Option {
    RT_CLASS(ResetSettings)

    Bool confirm = false;

    Bool press() override;
    std::string updateDisplay() override;

    // The keys the reset clears, in order.
    static const std::vector<std::string>& clearedKeys();
};

// Zeroes every high score and empties every combo rank on every second press.
class ResetScoreOption : public Option {
    RT_CLASS(ResetScoreOption)

    Bool confirm = false;

    Bool press() override;
    std::string updateDisplay() override;
};

// Leaves for the HUD placement screen.
class CustomizeGameplay : public Option {
    RT_CLASS(CustomizeGameplay)

    Bool press() override;
    std::string updateDisplay() override;
};

// Opens the key-binding menu over the options menu that was created last, if it is still
// there.
class DFJKOption : public Option {
    RT_CLASS(DFJKOption)

    Ref<Controls> controls;

    void construct(Ref<Controls> playerControls);
    Bool press() override;
    std::string updateDisplay() override;
};
