// Sections: store helpers; entry base and category; toggles; stepped entries; action
// entries; reflection.
#include "source/Options.h"

#include <cmath>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "platform/app/Application.h"
#include "runtime/Error.h"
#include "source/Conductor.h"
#include "source/Controls.h"
#include "source/GameplayCustomizeState.h"
#include "source/HelperFunctions.h"
#include "source/Highscore.h"
#include "source/KeyBindMenu.h"
#include "source/Main.h"
#include "source/OptionsMenu.h"
#include "source/VeskEngineData.h"

// ---- store helpers ----

namespace {

// Without a save, or with data that is neither a record nor a map, the write is dropped silently.
// Callers that need the resulting state therefore read the setting back. A null value is how the
// reset entries clear a key.
void store(const std::string& key, rt::Dynamic value) {
    if (!NxG::save) return;
    const rt::Dynamic& data = NxG::save->data;
    if (data.isRecord() || data.isMap()) data.set(key, std::move(value));
}

// The frame-rate cap as a number; anything else (missing, text, NaN) counts as missing.
struct Cap {
    bool present = false;
    rt::Dynamic value; // Int or Float when present
};

Cap readCap() {
    const rt::Dynamic cap = VeskEngineData::setting("fpsCap");
    // NaN has to be caught here, because each range comparison in left and right would be false
    // for it and it would fall through to the plain step.
    if (!cap.isNumber() || std::isnan(cap.toFloat())) return {};
    return {true, cap};
}

// The cap moved by ten, Int arithmetic kept for an Int cap; a missing cap counts as 0.
rt::Dynamic capPlus(const Cap& cap, Int step) {
    if (!cap.present) return step;
    // An Int cap of 120 moved by 10 stays the Int 130, while a Float cap of 120.5 becomes 130.5.
    if (cap.value.isInt()) return rt::wrapAdd(cap.value.asInt(), step);
    return cap.value.asFloat() + step;
}

// Reads the cap back from the settings, so it has to run after the new cap is stored. Without a
// Main the stored value stands and nothing else happens.
void applyCap() {
    if (Main* main = Main::find()) main->setFPSCap(VeskEngineData::setting("fpsCap").toFloat());
}

std::string wholeNumber(Float value) {
    return rt::floatToString(HelperFunctions::truncateFloat(value, 0));
}

// The two label tables of the toggles, and their extra steps.
struct Toggle {
    const char* key;
    const char* on;
    const char* off;
    // Optional step that runs after the new value is stored; null for a toggle that only changes
    // its setting and label.
    void (*extra)(Bool value) = nullptr;
};

const Toggle kAccuracy{"accuracyDisplay", "Accuracy on", "Accuracy off"};
const Toggle kFPS{"fps", "FPS Counter on", "FPS Counter off", [](Bool value) {
                      // Seen at once, not only after a restart.
                      if (Main* main = Main::find()) main->toggleFPS(value);
                  }};
const Toggle kMissSounds{"missSounds", "Miss Sounds on", "Miss Sounds off"};
const Toggle kDistractions{"distractions", "Distractions on", "Distractions off"};
const Toggle kFlashing{"flashing", "Flashing Lights on", "Flashing Lights off"};
const Toggle kAntialiasing{"antialiasing", "Antialiasing on", "Antialiasing off"};
const Toggle kSongPosition{"songPosition", "Song Position on", "Song Position off"};
const Toggle kBotPlay{"botplay", "BotPlay on", "BotPlay off",
                      [](Bool value) { TRACE("BotPlay : ", rt::Dynamic(value).toString()); }};
const Toggle kOptimization{"optimize", "Optimization ON", "Optimization OFF"};
const Toggle kGhostTap{"ghost", "Ghost Tapping", "No Ghost Tapping"};
const Toggle kCpuStrums{"cpuStrums", "Light CPU Strums", "CPU Strums stay static"};
const Toggle kDownscroll{"downscroll", "Downscroll", "Upscroll"};
const Toggle kGraphicLoading{"cacheImages", "Preload Characters", "Do not Preload Characters"};

std::string toggleLabel(const Toggle& toggle) {
    return VeskEngineData::setting(toggle.key).toBool() ? toggle.on : toggle.off;
}

// The order matters: the negated value is stored first, extra then gets the value read back, and
// the label is rebuilt last because it is derived from the store. With "downscroll" true, a press
// stores false and the label becomes "Upscroll". Returning true tells the menu to retype the row.
Bool togglePress(Option& option, const Toggle& toggle) {
    store(toggle.key, !VeskEngineData::setting(toggle.key).toBool());
    if (toggle.extra) toggle.extra(VeskEngineData::setting(toggle.key).toBool());
    option.display = option.updateDisplay();
    return true;
}

// Being noreturn lets the base methods below, which promise a value, end without a return
// statement.
[[noreturn]] void stub() {
    throw rt::Error("stub!", rt::Dynamic("stub!"));
}

} // namespace

// ---- entry base and category ----

void Option::construct(const std::string& desc) {
    description = desc;
    // A class that does not override updateDisplay throws here, during construction. A subclass
    // with its own construct must first set whatever its updateDisplay reads.
    display = updateDisplay();
}

// The menu calls getValue, left and right just for entries whose acceptValues is true, so a
// subclass that sets the flag has to override all three.
std::string Option::getValue() {
    stub();
}
// The menu calls this on whichever entry is selected, so each concrete entry needs its own
// version, even one that does nothing.
Bool Option::press() {
    stub();
}
std::string Option::updateDisplay() {
    stub();
}
Bool Option::left() {
    stub();
}
Bool Option::right() {
    stub();
}

void OptionCategory::construct(const std::string& catName, std::shared_ptr<Options> options) {
    _name = catName;
    // A null list is replaced by a new empty one, so code that dereferences getOptions after
    // construction finds a list.
    _options = options ? std::move(options) : std::make_shared<Options>();
}

// ---- toggles ----

#define TUVOLO_TOGGLE_OPTION(Cls, table)                                                                     \
    Bool Cls::press() {                                                                                      \
        return togglePress(*this, table);                                                                    \
    }                                                                                                        \
    std::string Cls::updateDisplay() {                                                                       \
        return toggleLabel(table);                                                                           \
    }                                                                                                        \
    RT_REFLECT(Cls, #Cls, Option) {}

// Each line ties a class to its table. The construct they use is Option's own, which takes the
// description and asks updateDisplay for the label.
TUVOLO_TOGGLE_OPTION(AccuracyOption, kAccuracy)
TUVOLO_TOGGLE_OPTION(FPSOption, kFPS)
TUVOLO_TOGGLE_OPTION(GhostTapOption, kGhostTap)
TUVOLO_TOGGLE_OPTION(CpuStrums, kCpuStrums)
TUVOLO_TOGGLE_OPTION(MissSoundsOption, kMissSounds)
TUVOLO_TOGGLE_OPTION(DistractionsAndEffectsOption, kDistractions)
TUVOLO_TOGGLE_OPTION(DownscrollOption, kDownscroll)
TUVOLO_TOGGLE_OPTION(FlashingLightsOption, kFlashing)
TUVOLO_TOGGLE_OPTION(AntialiasingOption, kAntialiasing)
TUVOLO_TOGGLE_OPTION(SongPositionOption, kSongPosition)
TUVOLO_TOGGLE_OPTION(BotPlay, kBotPlay)
TUVOLO_TOGGLE_OPTION(Optimization, kOptimization)
TUVOLO_TOGGLE_OPTION(GraphicLoading, kGraphicLoading)

#undef TUVOLO_TOGGLE_OPTION

// ---- stepped entries ----

void Judgement::construct(const std::string& desc) {
    Option::construct(desc);
    // Makes the menu send LEFT and RIGHT to this entry instead of the offset, and show getValue
    // beside the description.
    acceptValues = true;
}

std::string Judgement::getValue() {
    const Float scale = Conductor::timeScale;
    // The four windows are fixed millisecond figures times timeScale: a scale of 1 shows 45, 90,
    // 135 and 166, a scale of 2 shows 90, 180, 270 and 332. The total is read from safeZoneOffset
    // and is not the sum of the others.
    return "Safe Frames: " + std::to_string(Conductor::safeFrames) + " - SIK: " + wholeNumber(45 * scale) +
           "ms GD: " + wholeNumber(90 * scale) + "ms BD: " + wholeNumber(135 * scale) +
           "ms SHT: " + wholeNumber(166 * scale) + "ms TOTAL: " + wholeNumber(Conductor::safeZoneOffset) +
           "ms";
}

Bool Judgement::press() {
    // Nothing changes on a press; true merely makes the menu retype the same label.
    return true;
}

std::string Judgement::updateDisplay() {
    return "Safe Frames";
}

// A count outside 1 ... 20 (a hand-edited save) is at or past a bound: it only comes back.
Bool Judgement::left() {
    if (Conductor::safeFrames <= 1) return false;
    // The count changes first, so the store and the timings both work from the new number: from
    // 10, the store gets 9. At 1 nothing is written at all.
    Conductor::safeFrames -= 1;
    store("frames", Conductor::safeFrames);
    Conductor::recalculateTimings();
    return true;
}

Bool Judgement::right() {
    // A saved count of 25 stays 25 here, while left brings it to 24.
    if (Conductor::safeFrames >= 20) return false;
    Conductor::safeFrames += 1;
    store("frames", Conductor::safeFrames);
    Conductor::recalculateTimings();
    return true;
}

void FPSCapOption::construct(const std::string& desc) {
    Option::construct(desc);
    // As with the safe frames, this routes LEFT and RIGHT to the cap.
    acceptValues = true;
}

Int FPSCapOption::refreshRate() {
    const app::Application* application = app::Application::current();
    const Int rate = application ? application->displayRefreshRate() : 0;
    return rate > 0 ? rate : 60;
}

std::string FPSCapOption::getValue() {
    const Cap cap = readCap();
    // Compared as Float, so an Int 60 and a Float 60.0 both match a 60 Hz display. The cap then
    // reads "60Hz (Refresh Rate)"; a cap that differs from the display's rate shows the bare
    // number.
    const bool atRefreshRate = cap.present && cap.value.toFloat() == Float(refreshRate());
    return "Current FPS Cap: " + VeskEngineData::setting("fpsCap").toString() +
           (atRefreshRate ? "Hz (Refresh Rate)" : "");
}

Bool FPSCapOption::press() {
    // False leaves the row as it is; the cap changes through left and right alone.
    return false;
}

std::string FPSCapOption::updateDisplay() {
    return "FPS Cap";
}

Bool FPSCapOption::left() {
    const Cap cap = readCap();
    // The tests look at the cap before the step: 300 becomes 290, 290 becomes 280 and 60 becomes
    // 50. Another press at 50 then stores the display's refresh rate, for example 144.
    if (cap.present && cap.value.toFloat() > 290)
        store("fpsCap", Int(290));
    else if (cap.present && cap.value.toFloat() < 60)
        store("fpsCap", refreshRate());
    else
        store("fpsCap", capPlus(cap, -10));
    applyCap();
    return true;
}

Bool FPSCapOption::right() {
    const Cap cap = readCap();
    // 280 steps to 290, and 290 or a larger cap is stored as 290. A cap taken from the refresh
    // rate keeps its odd digit: 144 becomes 154. A missing cap becomes 10.
    if (cap.present && cap.value.toFloat() >= 290)
        store("fpsCap", Int(290));
    else
        store("fpsCap", capPlus(cap, 10));
    applyCap();
    return true;
}

// ---- action entries ----

const std::vector<std::string>& ResetSettings::clearedKeys() {
    // Built once, on the first call. The reset clears just the keys named here, so a setting takes
    // part in it by being listed.
    static const std::vector<std::string> keys = {
        "weekUnlocked", "newInput",    "downscroll",  "dfjk",      "accuracyDisplay", "offset",
        "songPosition", "fps",         "changedHit",  "fpsRain",   "fpsCap",          "scrollSpeed",
        "npsDisplay",   "frames",      "accuracyMod", "watermark", "ghost",           "distractions",
        "flashing",     "resetButton", "botplay",     "cpuStrums", "strumline",       "customStrumLine",
        "camzoom",      "stepMania"};
    return keys;
}

Bool ResetSettings::press() {
    // The first press changes no setting. It arms the entry and returns true, so that the menu
    // retypes the row as "Confirm Settings Reset".
    if (!confirm) {
        confirm = true;
        display = updateDisplay();
        return true;
    }
    // The listed keys go null first; initSave below then puts the defaults in place.
    for (const std::string& key : clearedKeys())
        store(key, rt::Dynamic());
    Main* main = Main::find();
    // Read before the defaults are loaded, so it records whether the counter was on screen up to
    // this press.
    const bool counterShown = main && main->fpsCounter && main->fpsCounter->visible;
    VeskEngineData::initSave();
    // The defaults turn "fps" off, but a counter on screen stays for the rest of the run.
    if (counterShown) main->toggleFPS(true);
    // Cleared before updateDisplay, which picks the label from this flag, so the row reads "Reset
    // Settings" again and the next press arms it anew.
    confirm = false;
    TRACE("All settings have been reset");
    display = updateDisplay();
    return true;
}

std::string ResetSettings::updateDisplay() {
    return confirm ? "Confirm Settings Reset" : "Reset Settings";
}

Bool ResetScoreOption::press() {
    if (!confirm) {
        confirm = true;
        display = updateDisplay();
        return true;
    }
    // Scores live both in the save and in the Highscore table in memory, and both are cleared;
    // otherwise the old numbers would remain in use for the rest of the run.
    store("songScores", rt::Dynamic());
    // The songs keep their keys and just the values change to 0, so a lookup for a known song
    // still finds an entry.
    if (Highscore::songScores.isMap())
        for (const std::string& key : Highscore::songScores.asMap().keys())
            Highscore::songScores.set(key, Int(0));
    // Same two steps for the combos, whose cleared value is an empty string instead of a number.
    store("songCombos", rt::Dynamic());
    if (Highscore::songCombos.isMap())
        for (const std::string& key : Highscore::songCombos.asMap().keys())
            Highscore::songCombos.set(key, std::string());
    // Disarms the entry before the label is rebuilt from the flag.
    confirm = false;
    TRACE("Highscores Wiped");
    display = updateDisplay();
    return true;
}

std::string ResetScoreOption::updateDisplay() {
    return confirm ? "Confirm Score Reset" : "Reset Score";
}

Bool CustomizeGameplay::press() {
    TRACE("switch");
    NxG::switchState(make<GameplayCustomizeState>());
    // The label is unchanged, so false spares the menu from retyping the row.
    return false;
}

std::string CustomizeGameplay::updateDisplay() {
    return "Customize Gameplay";
}

void DFJKOption::construct(Ref<Controls> playerControls) {
    // Set before Option::construct, which already calls the virtual updateDisplay. No description
    // is passed on, so the menu shows an empty one for this entry.
    controls = std::move(playerControls);
    Option::construct();
}

Bool DFJKOption::press() {
    // A menu that was left holds no sub-state: nothing to open it over.
    if (Ref<OptionsMenu> menu = OptionsMenu::instance.lock()) menu->openSubState(make<KeyBindMenu>());
    return false;
}

std::string DFJKOption::updateDisplay() {
    return "Key Bindings";
}

// ---- reflection ----

RT_REFLECT(Option, "Option", rt::Object) {
    // These three fields are registered on the base; the entries below add to them only where they
    // hold state of their own.
    r.field("description", &Option::description);
    r.field("display", &Option::display);
    r.field("acceptValues", &Option::acceptValues);
}
RT_REFLECT(OptionCategory, "OptionCategory", rt::Object) {
    // Only the name is registered; the shared list of entries is not.
    r.field("_name", &OptionCategory::_name);
}
RT_REFLECT(Judgement, "Judgement", Option) {}
RT_REFLECT(FPSCapOption, "FPSCapOption", Option) {}
RT_REFLECT(ResetSettings, "ResetSettings", Option) {
    r.field("confirm", &ResetSettings::confirm);
}
RT_REFLECT(ResetScoreOption, "ResetScoreOption", Option) {
    r.field("confirm", &ResetScoreOption::confirm);
}
RT_REFLECT(CustomizeGameplay, "CustomizeGameplay", Option) {}
// The controls reference is not registered as a field.
RT_REFLECT(DFJKOption, "DFJKOption", Option) {}
