// What the game keeps is on disk as soon as it changes: the whole game, started headless, is
// changed the way a player changes it (keys, or the call the screen makes), and the save is
// read from its file at once, as the next start would read it after a close that ended the
// process without its teardown (no exit flush runs here).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "nexus/NxG.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "platform/display/SharedObject.h"
#include "runtime/Json.h"
#include "runtime/Serializer.h"
#include "runtime/TextPieces.h"
#include "source/ChartingState.h"
#include "source/GameplayCustomizeState.h"
#include "source/Highscore.h"
#include "source/KeyBindMenu.h"
#include "source/PlayState.h"
#include "source/Replay.h"
#include "source/RiloOptions.h"
#include "source/Song.h"
#include "source/TitleState.h"
#include "tests/source/WholeGame.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they were written. A file that cannot be opened gives an empty
// text, not an error.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The save as a new run reads it: the file alone, nothing of this run's memory.
// The save writer's thread has it once it is idle.
rt::Dynamic saveOnDisk(const WholeGame& game) {
    // The wait comes before the file is looked for, since a write still queued would leave the
    // earlier content there. It is an EXPECT because a fatal assertion cannot stand in a function
    // that returns a value.
    EXPECT_TRUE(display::SharedObject::waitForWrites());
    const fs::path file = game.shell.saves.path() / "corvane" / "tuvolo.sol";
    // No file counts as an empty record, so the caller's comparison reports the setting as missing
    // and the unserializer is not handed an empty text.
    if (!fs::exists(file)) return rt::Dynamic::record();
    return rt::Unserializer::run(fileText(file));
}

// The play screen's, the scores' and the editor's statics this test sets, as they were.
struct PlayStatics {
    // The members take their copies when the object is made, so it has to be made before a case
    // changes one of these statics.
    rt::Dynamic song = PlayState::SONG;
    std::function<Replay::Moment()> clock = Replay::clock;
    rt::Dynamic scores = Highscore::songScores, combos = Highscore::songCombos;
    // The test declares this object before the game, so C++ destroys it after the game, and the
    // statics are put back once the game object is gone.
    ~PlayStatics() {
        // The static holds the editor weakly: lock() gives null once the editor is destroyed, and
        // its vocals are let go here if it still exists.
        if (auto editor = ChartingState::instance.lock()) editor->vocals = nullptr;
        ChartingState::_song = rt::Dynamic();
        ChartingState::leftIcon = ChartingState::rightIcon = nullptr;
        ChartingState::instance.reset();
        ChartingState::lastSection = 0;
        ChartingState::lengthInBeats = ChartingState::lengthInSteps = 0;
        PlayState::SONG = song;
        Replay::clock = clock;
        Highscore::songScores = scores;
        Highscore::songCombos = combos;
    }
};

} // namespace

// The cases share one game and run in order, from the state the earlier ones left: the unmuting
// needs the mute, and the option rows need the screen that the Downscroll case opens. Moving a
// case can break those after it.
TEST(KeptAtOnce, EveryKeptChangeIsOnDiskBeforeAnyExitWrite) {
    PlayStatics statics;
    WholeGame game;
    ASSERT_TRUE(game.until<TitleState>(600));
    game.frames(2); // the title binds the game's save as it is created
    // saveOnDisk reads tuvolo.sol, so with a save bound under another name the cases below would
    // look at the wrong file.
    ASSERT_EQ(NxG::save->name, std::optional<std::string>("tuvolo"));

    // Empty until the Downscroll case fills it, so select works from that case on.
    Ref<RiloOptions> options;
    // Presses DOWN at most once for each row in the list. A name that is not there ends the loop
    // and fails the assertion below, where an unbounded search would hang.
    auto select = [&](const std::string& row) {
        for (size_t i = 0; i < options->settings.size() && options->settings[options->curSelected] != row;
             ++i)
            game.press(NxKey::DOWN);
        ASSERT_EQ(options->settings[options->curSelected], row);
    };
    // Looked up at each call, and null when no substate is open or the open one is of another
    // type.
    auto keyBinds = [&] { return std::dynamic_pointer_cast<KeyBindMenu>(options->subState); };
    // Made of the song's name and the clock's number, so both must match what the replay case
    // sets. The path is relative to the working folder, not to the temporary saves.
    const std::string replay = "assets/replays/replay-Kept Song-time4102444800123.veskReplay";
    rt::Dynamic editedCopy;

    struct Case {
        const char* what;
        // Returns nothing, which lets a change use ASSERT. A failed one leaves the change early,
        // and the loop at the end then stops.
        std::function<void()> change;
        // The value the change left, and the one the file holds.
        std::function<rt::Dynamic()> expected;
        std::function<rt::Dynamic(const rt::Dynamic& onDisk)> kept;
    };
    auto field = [](const char* key) { return [key](const rt::Dynamic& onDisk) { return onDisk.get(key); }; };
    // The inner lambda reads the store when the case is checked, after the change, and not when
    // the table is built.
    auto setting = [](const char* key) { return [key] { return NxG::save->data.get(key); }; };
    const Case cases[] = {
        {"volume down, on the title", [&] { game.press(NxKey::MINUS); },
         [] { return rt::Dynamic(NxG::sound->volume); }, field("volume")},
        {"volume down again", [&] { game.press(NxKey::MINUS); },
         [] { return rt::Dynamic(NxG::sound->volume); }, field("volume")},
        {"mute", [&] { game.press(NxKey::ZERO); }, [] { return rt::Dynamic(true); }, field("mute")},
        {"volume up, which unmutes", [&] { game.press(NxKey::PLUS); },
         [] { return rt::Dynamic(NxG::sound->muted); }, field("mute")},
        {"Downscroll",
         [&] {
             NxG::switchState(make<RiloOptions>());
             options = game.until<RiloOptions>(600);
             ASSERT_TRUE(options);
             select("Downscroll");
             game.press(NxKey::RIGHT);
         },
         [] { return rt::Dynamic(true); }, field("downscroll")},
        {"Accuracy Bar",
         [&] {
             select("Accuracy Bar");
             game.press(NxKey::LEFT);
         },
         [] { return rt::Dynamic(false); }, field("accuracyDisplay")},
        {"Ghost Tapping",
         [&] {
             select("Ghost Tapping");
             game.press(NxKey::RIGHT);
         },
         [] { return rt::Dynamic(false); }, field("ghost")},
        {"FPS Limit",
         [&] {
             select("FPS Limit");
             // The expected value is whatever the store holds after the key, so the case compares
             // the disk with memory and fixes no number.
             game.press(NxKey::RIGHT);
         },
         setting("fpsCap"), field("fpsCap")},
        {"a key binding, before the menu is left",
         [&] {
             select("Change Binds");
             game.press(NxKey::ENTER);
             ASSERT_TRUE(keyBinds());
             game.press(NxKey::DOWN);
             game.press(NxKey::DOWN); // UP
             game.press(NxKey::ENTER);
             game.press(NxKey::I);
             // Back in "select" the new key has been taken, while the menu is still open, so the
             // file is read before leaving could save it.
             ASSERT_EQ(keyBinds()->state, "select");
         },
         [] { return rt::Dynamic("I"); }, field("upBind")},
        {"a song's best score and rank, as the play screen's end keeps them",
         [&] {
             // Difficulty 1 files under the bare song name, where the week's difficulty 2 below
             // adds "-hard". The rank is kept without its brackets and grade: "(FC) AA" becomes
             // "FC", so the two maps together give "4321 FC".
             Highscore::saveScore("Kept-Song", 4321, 1);
             Highscore::saveCombo("Kept-Song", "(FC) AA", 1);
         },
         [] { return rt::Dynamic("4321 FC"); },
         [](const rt::Dynamic& onDisk) {
             return rt::Dynamic(onDisk.get("songScores").get("Kept-Song").toString() + " " +
                                onDisk.get("songCombos").get("Kept-Song").toString());
         }},
        {"a story week's total", [&] { Highscore::saveWeekScore(1, 9876, 2); },
         [] { return rt::Dynamic(9876); },
         [](const rt::Dynamic& onDisk) { return onDisk.get("songScores").get("week1-hard"); }},
        {"a replay",
         [&] {
             fs::create_directories("assets/replays");
             // A fixed moment makes the file's name predictable, so the check can look for one
             // exact path.
             Replay::clock = [] { return Replay::Moment{4102444800123, "kept"}; };
             PlayState::SONG = rt::Dynamic::record();
             PlayState::SONG.set("song", "Kept Song");
             PlayState::SONG.set("speed", Int(1));
             make<Replay>("na")->SaveReplay(rt::Array(), {"sick"}, nullptr);
         },
         [] { return rt::Dynamic("Kept Song"); },
         [&](const rt::Dynamic&) {
             // The replay has a file of its own, so the save is ignored here. A missing file gives
             // a null, which differs from the expected name.
             return fs::exists(replay) ? rt::Json::parse(fileText(replay)).get("songName") : rt::Dynamic();
         }},
        {"the rating's place on the full options screen's HUD page, put back with R",
         [&] {
             NxG::switchState(make<GameplayCustomizeState>());
             ASSERT_TRUE(game.until<GameplayCustomizeState>(600));
             game.press(NxKey::R);
         },
         setting("changedHitX"), field("changedHitX")},
        {"the chart editor's automatic copy, after a note placed with a key",
         [&] {
             PlayState::SONG = Song::loadFromJson("tutorial", "tutorial");
             NxG::switchState(make<ChartingState>());
             ASSERT_TRUE(game.until<ChartingState>(600));
             game.frames(8);
             // Taken once the editor has run some frames, so a copy made while it opens is not
             // mistaken for the key's edit.
             const auto before = rt::TextPieces::textOf(NxG::save->data.get("autosave"));
             game.press(NxKey::ONE);
             // The store holds the copy in pieces; the disk, as the string they make.
             const auto edited = rt::TextPieces::textOf(NxG::save->data.get("autosave"));
             ASSERT_TRUE(edited);
             ASSERT_NE(edited, before) << "the key made no edit";
             editedCopy = *edited;
         },
         [&] { return editedCopy; }, field("autosave")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Later cases lean on earlier ones, so a fatal failure ends the run. A failed EXPECT does
        // not, and the remaining cases are still checked.
        if (::testing::Test::HasFatalFailure()) break;
        const rt::Dynamic expected = c.expected();
        const rt::Dynamic kept = c.kept(saveOnDisk(game));
        EXPECT_EQ(kept, expected) << "on disk: " << kept.toString() << ", in memory: " << expected.toString();
    }
    // The replay lies outside the temporary saves, so nothing else here removes it. Removing a
    // path that does not exist is no error, which matters when the loop stopped early.
    fs::remove(replay);
}
