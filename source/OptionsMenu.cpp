// Sections: categories; screen; rows and selection; frame; offset and stepped entries;
// reflection.
#include "source/OptionsMenu.h"

#include <cmath>
#include <utility>

#include "nexus/NxG.h"
#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/input/keyboard/NxKeyList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/math/NxPoint.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "source/Alphabet.h"
#include "source/HelperFunctions.h"
#include "source/MainMenuState.h"
#include "source/MenuBars.h"
#include "source/MenuRows.h"
#include "source/Paths.h"
#include "source/PlayerSettings.h"
#include "source/RiloBG.h"
#include "source/VeskEngineData.h"

// The three statics are weak so that they do not keep a menu that was left, or its texts, alive.
// Users have to lock them and accept null.
WeakRef<OptionsMenu> OptionsMenu::instance;
WeakRef<NxText> OptionsMenu::versionShit;
WeakRef<NxText> OptionsMenu::description;

namespace {

const char* const kDescriptionPrefix = " - Description - ";

// Takes the key as a member-function pointer, so one guard covers a missing list for whichever key
// is asked. justPressed and held share a signature, which lets the step handlers below choose
// between them at run time.
Bool keyIn(const Ref<NxKeyList>& list, Bool (NxKeyList::*key)() const) {
    return list && (list.get()->*key)();
}
Bool justPressed(Bool (NxKeyList::*key)() const) {
    return NxG::keys && keyIn(NxG::keys->justPressed, key);
}
Bool held(Bool (NxKeyList::*key)() const) {
    return NxG::keys && keyIn(NxG::keys->pressed, key);
}

// A missing or non-numeric offset reads as 0.
Float offsetValue() {
    const rt::Dynamic offset = VeskEngineData::setting("offset");
    return offset.isNumber() ? offset.toFloat() : 0;
}

// Does nothing without a save or with data that cannot hold keys; a later offsetValue then still
// returns the old number.
void setOffset(rt::Dynamic value) {
    if (NxG::save && (NxG::save->data.isRecord() || NxG::save->data.isMap()))
        NxG::save->data.set("offset", std::move(value));
}

void setText(const WeakRef<NxText>& weak, const std::string& text) {
    // A text that no longer exists is skipped.
    if (Ref<NxText> field = weak.lock()) field->set_text(text);
}

// Returns the base reference, so entries of different classes fit in one list.
template <class T, class... Args> Ref<Option> entry(Args&&... args) {
    return make<T>(std::forward<Args>(args)...);
}

Ref<NxText> menuText(Float x, Float y, Float fieldWidth, const std::string& text, Int size) {
    auto field = make<NxText>(x, y, fieldWidth, text, 12);
    // A scroll factor of 0 pins the text to the screen whatever the camera does. The size 12 given
    // above is replaced by setFormat.
    field->scrollFactor->set(0, 0);
    field->setFormat(std::string("Tuvolo"), size, NxColor(0xFFFFFFFFu), std::string("left"),
                     NxTextBorderStyle::OUTLINE, NxColor(0xFF000000u));
    return field;
}

} // namespace

// ---- categories ----

void OptionsMenu::construct(Ref<TransitionData> transIn, Ref<TransitionData> transOut) {
    using List = OptionCategory::Options;
    // Null when there is no first player. Only the key-binding entry receives it.
    Ref<Controls> controls = PlayerSettings::player1 ? PlayerSettings::player1->controls : Ref<Controls>();
    // The order here is the order on screen, and curSelected indexes these lists directly. Each
    // entry works out its label while it is made, so the settings have to be loaded by then.
    options = {
        make<OptionCategory>(
            "Gameplay",
            std::make_shared<List>(List{
                entry<DFJKOption>(controls),
                entry<DownscrollOption>("Toggle making the notes scroll down rather than up."),
                entry<GhostTapOption>(
                    "Toggle counting pressing a directional input when no arrow is there as a miss."),
                entry<FPSCapOption>("Change your FPS Cap."),
                entry<Judgement>("Customize your Hit Timings. (LEFT or RIGHT)"),
                entry<CustomizeGameplay>("Drag and drop gameplay modules to your prefered positions!"),
            })),
        make<OptionCategory>(
            "Appearance",
            std::make_shared<List>(List{
                entry<DistractionsAndEffectsOption>(
                    "Toggle stage distractions that can hinder your gameplay."),
                entry<AccuracyOption>("Display accuracy information on the info bar."),
                entry<SongPositionOption>("Show the song's current position as a scrolling bar."),
                entry<CpuStrums>("Toggle the CPU's strumline lighting up when it hits a note."),
            })),
        make<OptionCategory>(
            "Misc",
            std::make_shared<List>(List{
                entry<FPSOption>("Toggle the FPS Counter"),
                entry<FlashingLightsOption>(
                    "Toggle flashing lights that can cause epileptic seizures and strain."),
                entry<AntialiasingOption>(
                    "Toggle antialiasing, improving graphics quality at a slight performance penalty."),
                entry<MissSoundsOption>("Toggle miss sounds playing when you don't hit a note."),
                entry<Optimization>("No characters or backgrounds. Just a usual rhythm game layout."),
                entry<GraphicLoading>(
                    "On startup, cache every character. Significantly decrease load times. (HIGH MEMORY)"),
                entry<BotPlay>("Showcase your charts and mods with autoplay."),
            })),
        make<OptionCategory>(
            "Saves and Data",
            std::make_shared<List>(List{
                entry<ResetScoreOption>("Reset your score on all songs and weeks. This is irreversible!"),
                entry<ResetSettings>("Reset ALL your settings. This is irreversible!"),
            })),
    };
    MusicBeatState::construct(std::move(transIn), std::move(transOut));
}

// ---- screen ----

void OptionsMenu::create() {
    // The menu created last takes the place of an earlier one. The key-binding entry locks this
    // reference to find the menu it opens over.
    instance = std::static_pointer_cast<OptionsMenu>(shared_from_this());

    auto background = make<RiloBG>(0, 0);
    background->scrollFactor->set(0, 0);
    add(background);

    grpControls = make<NxTypedGroup<Alphabet>>();
    add(grpControls);
    // Needs grpControls to exist already, as buildRows clears it without a null check.
    showCategories();

    // Stands in the description text until the first changeSelection replaces it.
    currentDescription = "none";

    // Below the visible area, as the menu always had it; the player reads the description.
    auto offsetText = menuText(5, NxG::height + 40, 0, offsetLine(), 16);
    versionShit = offsetText;

    blackBorder = make<NxSprite>(-30, NxG::height + 40);
    // Sized from the offset text, which therefore has to be made first: a text 300 wide and 20
    // high gives a box of 1200 by 620.
    blackBorder->makeGraphic(rt::floatToInt(offsetText->get_width() + 900),
                             rt::floatToInt(offsetText->get_height() + 600), NxColor(0xFF000000u));
    blackBorder->set_alpha(0.5);

    auto descriptionText = menuText(5, 100, -300, kDescriptionPrefix + currentDescription, 30);
    description = descriptionText;

    // Members are drawn in the order they are added, so the box lies under both texts and the bars
    // cover them all.
    add(blackBorder);
    add(offsetText);
    add(descriptionText);

    add(MenuBars::create("menuBG/settingsbars"));

    MusicBeatState::create();
}

// Repeated steps of 0.1 pile up small binary errors; cutting to two decimals keeps them out of the
// label, while the stored value keeps its full precision.
std::string OptionsMenu::offsetLine() {
    return "Offset (Left, Right, Shift for slow): " +
           rt::floatToString(HelperFunctions::truncateFloat(offsetValue(), 2));
}

// ---- rows and selection ----

void OptionsMenu::buildRows(const std::vector<std::string>& labels) {
    // The rows are rebuilt from nothing, label i becoming row i. Callers then have to reset
    // curSelected and call changeSelection, since the old index belongs to the old list.
    grpControls->clear();
    MenuRows::add(*grpControls, labels);
}

void OptionsMenu::showCategories() {
    std::vector<std::string> names;
    for (const Ref<OptionCategory>& category : options)
        names.push_back(category->getName());
    buildRows(names);
}

void OptionsMenu::openCategory(const Ref<OptionCategory>& category) {
    currentSelectedCat = category;
    // selectedOption looks at both this flag and the category, so they are set together.
    isCat = true;
    std::vector<std::string> labels;
    if (category)
        for (const Ref<Option>& option : *category->getOptions())
            labels.push_back(option ? option->getDisplay() : std::string());
    // A null entry still gets an empty row, which keeps row numbers equal to positions in the
    // category's list. A null category gives no rows.
    buildRows(labels);
}

// Returns null in the category list, in an empty category and for an index outside the list, so
// callers have to test the result.
Ref<Option> OptionsMenu::selectedOption() const {
    if (!isCat || !currentSelectedCat || curSelected < 0) return nullptr;
    const auto& list = *currentSelectedCat->getOptions();
    return size_t(curSelected) < list.size() ? list[size_t(curSelected)] : nullptr;
}

void OptionsMenu::changeSelection(Int change) {
    // Sounds on each call, including changeSelection(0), which going back and accepting use to
    // refresh the texts.
    if (NxG::sound) NxG::sound->play(Paths::sound("scrollMenu"), 0.4);

    const Int rows = grpControls ? grpControls->length : 0;
    // With four rows, up from 0 gives -1 and wraps to 3, and down from 3 gives 4 and wraps to 0.
    // With no rows, moving up leaves -1, which selectedOption answers with null.
    curSelected = rt::wrapAdd(curSelected, change);
    if (curSelected < 0) curSelected = rows - 1;
    if (curSelected >= rows) curSelected = 0;

    const Ref<Option> option = selectedOption();
    currentDescription =
        isCat ? (option ? option->getDescription() : std::string()) : "Please select a category";

    const std::string described = kDescriptionPrefix + currentDescription;
    // During an update that moves the selection, refreshTexts soon overwrites these texts. After
    // accept, which runs later, they stay until the next update.
    if (option && option->getAccept())
        setText(versionShit, option->getValue());
    else if (isCat)
        setText(versionShit, offsetLine() + described);
    else
        setText(versionShit, offsetLine());
    setText(description, described);

    // The texts are already updated at this point; only placing the rows needs the group.
    if (!grpControls) return;
    MenuRows::place(*grpControls, curSelected);
}

// ---- frame ----

void OptionsMenu::update(Float elapsed) {
    MusicBeatState::update(elapsed);

    // Turning acceptInput off stops all the handling in this block, the text refresh included, but
    // not the flush at the end.
    if (acceptInput) {
        Ref<Controls> controls = get_controls();
        if (controls && controls->get_BACK()) {
            if (!isCat) {
                NxG::switchState(make<MainMenuState>());
            } else {
                // Changed before changeSelection, which reads the flag to choose the texts. The
                // old category stays referenced, but selectedOption ignores it while the flag is
                // false.
                isCat = false;
                showCategories();
                curSelected = 0;
                changeSelection(0);
            }
        }

        if (NxGamepad* pad = NxG::gamepads ? NxG::gamepads->lastActive.get() : nullptr) {
            if (pad->justPressed && pad->justPressed->get_DPAD_UP()) {
                if (NxG::sound) NxG::sound->play(Paths::sound("scrollMenu"));
                changeSelection(-1);
            }
            if (pad->justPressed && pad->justPressed->get_DPAD_DOWN()) {
                if (NxG::sound) NxG::sound->play(Paths::sound("scrollMenu"));
                changeSelection(1);
            }
        }

        if (justPressed(&NxKeyList::get_UP)) changeSelection(-1);
        if (justPressed(&NxKeyList::get_DOWN)) changeSelection(1);

        // Looked up after the moves above, so LEFT and RIGHT act on the row just reached. In the
        // category list there is no entry, and the keys move the offset.
        const Ref<Option> option = selectedOption();
        if (option && option->getAccept())
            handleSteps(option);
        else
            adjustOffset();
        // Runs after the steps so that a new value shows in the same update.
        refreshTexts();

        // Comes after the refresh, so the zero normally appears on the next update. It works on
        // whichever row is selected.
        if (controls && controls->get_RESET()) setOffset(Int(0));
        if (controls && controls->get_ACCEPT()) accept();
    }

    // The entries change the store in memory only. Flushing here, outside the input check, writes
    // this update's changes out without an explicit save step.
    if (NxG::save) NxG::save->flush();
}

void OptionsMenu::refreshTexts() {
    const Ref<Option> option = selectedOption();
    const std::string described = kDescriptionPrefix + currentDescription;
    if (option && option->getAccept()) {
        const std::string value = option->getValue();
        setText(versionShit, value);
        // The value goes in front of the description, as in "Current FPS Cap: 120 - Description -
        // Change your FPS Cap."
        setText(description, value + described);
    } else {
        setText(versionShit, offsetLine());
        setText(description, described);
    }
}

void OptionsMenu::accept() {
    if (isCat) {
        // The entry may switch the state or open a sub-state; both wait for the next step.
        if (const Ref<Option> option = selectedOption(); option && option->press()) {
            // True means the label may have changed, so this one row is retyped in place and the
            // others are left alone. An entry that returns false keeps its row.
            const std::string label = option->getDisplay();
            if (curSelected < grpControls->length)
                if (const Ref<Alphabet>& row = (*grpControls->members)[size_t(curSelected)])
                    MenuRows::retype(*row, label);
            TRACE(label);
        }
        // Refreshes the texts and row placement without moving, whatever press returned.
        changeSelection(0);
        return;
    }
    // openCategory replaces the rows and sets isCat, so the two lines below select the first entry
    // of the new list. An index outside the categories opens nothing.
    if (curSelected >= 0 && size_t(curSelected) < options.size()) openCategory(options[size_t(curSelected)]);
    curSelected = 0;
    changeSelection(0);
}

// ---- offset and stepped entries ----

void OptionsMenu::handleSteps(const Ref<Option>& option) {
    // Right before left; both run when both keys count. Held with SHIFT, every update.
    Bool (*check)(Bool(NxKeyList::*)() const) = held(&NxKeyList::get_SHIFT) ? &held : &justPressed;
    // The results are ignored because each entry keeps its own limits. With both keys, a
    // safe-frame count of 10 goes to 11 and back to 10, while 20 refuses the first step and ends
    // at 19.
    if (check(&NxKeyList::get_RIGHT)) option->right();
    if (check(&NxKeyList::get_LEFT)) option->left();
}

void OptionsMenu::adjustOffset() {
    // SHIFT makes it one step a press; without it the offset moves on every update held.
    Bool (*check)(Bool(NxKeyList::*)() const) = held(&NxKeyList::get_SHIFT) ? &justPressed : &held;
    // RIGHT wins when both keys count. Held for 60 updates it adds about 6 to the offset; with
    // SHIFT the same hold adds 0.1. A missing offset starts from 0.
    if (check(&NxKeyList::get_RIGHT))
        setOffset(offsetValue() + 0.1);
    else if (check(&NxKeyList::get_LEFT))
        setOffset(offsetValue() - 0.1);
}

// ---- reflection ----

RT_REFLECT(OptionsMenu, "OptionsMenu", MusicBeatState) {
    // Only the fields below are registered; the category list and the static text references are
    // not.
    r.field("curSelected", &OptionsMenu::curSelected);
    r.field("acceptInput", &OptionsMenu::acceptInput);
    r.field("currentDescription", &OptionsMenu::currentDescription);
    r.field("grpControls", &OptionsMenu::grpControls);
    r.field("currentSelectedCat", &OptionsMenu::currentSelectedCat);
    r.field("blackBorder", &OptionsMenu::blackBorder);
    r.field("isCat", &OptionsMenu::isCat);
    // The default of 0 gives a call without an argument the same meaning as changeSelection(0):
    // refresh, do not move.
    r.method("changeSelection", &OptionsMenu::changeSelection, rt::defaults(Int(0)));
    r.factory();
}
