// Leaving the play screen frees it: whichever way it is left, a few frames later nothing is
// alive of the screen, its characters, its notes or its song script, even with the script's
// tweens still running; one screen later the images and sounds the caches kept for it are
// given back too, and playing one song again leaves the caches no larger. A script's picture
// ids go with their play.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRandom.h"
#include "nexus/math/NxRect.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sound.h"
#include "runtime/Error.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/FreeplayState.h"
#include "source/Note.h"
#include "source/PauseSubState.h"
#include "tests/source/SongScriptFixture.h"

namespace {

// Weak references to what a play screen owns.
struct Scene {
    std::weak_ptr<PlayState> play;
    std::vector<std::weak_ptr<Character>> characters;
    std::vector<std::weak_ptr<Note>> notes;
    std::weak_ptr<ModchartState> script;
    // A character's image and the countdown's last sound, which the caches held.
    std::weak_ptr<NxGraphic> image;
    std::weak_ptr<display::Sound> sound;

    explicit Scene(const Ref<PlayState>& state)
        : play(state), script(PlayState::luaModchart), image(PlayState::dad->graphic),
          sound(display::Assets::getSound(Paths::sound("introGo"))) {
        characters = {PlayState::dad, PlayState::gf, PlayState::boyfriend};
        state->notes->forEach([this](const Ref<Note>& n) { notes.push_back(n); });
        for (const Ref<Note>& n : state->unspawnNotes)
            notes.push_back(n);
    }

    void expectGone() const {
        EXPECT_TRUE(play.expired()) << "the play screen";
        for (size_t i = 0; i < characters.size(); ++i)
            EXPECT_TRUE(characters[i].expired()) << "character " << i;
        size_t alive = 0;
        for (const auto& note : notes)
            alive += note.expired() ? 0 : 1;
        EXPECT_EQ(alive, 0u) << "of " << notes.size() << " notes";
        EXPECT_TRUE(script.expired()) << "the song script";
    }
    // The asset cache keeps what a screen used until the switch after the next.
    void expectCachesGaveBack() const {
        EXPECT_TRUE(image.expired()) << "a character's image";
        EXPECT_TRUE(sound.expired()) << "the countdown's sound";
    }
};

// The trace lines written while it lives.
struct LifetimeTraces {
    std::vector<std::string> lines;
    rt::TraceSink previous = rt::setTraceSink([this](const std::string& line) { lines.push_back(line); });
    ~LifetimeTraces() { rt::setTraceSink(previous); }
    long count(const std::string& text) const {
        return std::count_if(lines.begin(), lines.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
};

} // namespace

class PlayScreenLifetime : public SongScriptFixture {
protected:
    static constexpr int kDown = 40, kEnter = 13, kEscape = 27;

    // Pauses and accepts the pause menu's entry.
    void choose(const Ref<PlayState>& play, const std::string& entry) {
        NxG::random->set_internalSeed(424242); // the usual pause screen, not its rare twin
        press(kEscape);
        frames(2);
        auto pause = std::dynamic_pointer_cast<PauseSubState>(play->subState);
        ASSERT_TRUE(pause);
        for (int i = 0; i < 4 && pause->menuItems[size_t(pause->curSelected)] != entry; ++i) {
            press(kDown);
            frames(2);
        }
        ASSERT_EQ(pause->menuItems[size_t(pause->curSelected)], entry);
        press(kEnter);
    }

    // The play screen of the chart, entered and run until its song starts.
    Ref<PlayState> startedPlay(const rt::Dynamic& chart) {
        PlayState::SONG = chart;
        Ref<PlayState> play = enter();
        for (int i = 0; i < 4000 && play && !play->songStarted; ++i)
            frame();
        return play;
    }

    // Eight sections with a note for each side on every beat, some of them held.
    static rt::Dynamic chartWithNotes() {
        rt::Dynamic chart = emptyChart(ownSong("Lifetime Check"));
        const rt::Dynamic sections = chart.get("notes");
        for (size_t i = 0; i < sections.size(); ++i) {
            rt::Dynamic notes = sections.at(i).get("sectionNotes");
            for (Int beat = 0; beat < 4; ++beat) {
                const Float time = Float(i) * 2400 + Float(beat) * 600;
                for (Int lane : {beat, beat + 4}) {
                    rt::Dynamic note = rt::Dynamic::array();
                    note.push(time);
                    note.push(lane);
                    note.push(Float(beat == 3 ? 300 : 0));
                    notes.push(note);
                }
            }
        }
        return chart;
    }
};

TEST_F(PlayScreenLifetime, NothingOfTheScreenOutlivesIt) {
    // The script starts long tweens on the characters and a receptor when the song starts.
    script(ownKey("lifetime-check"), "function start(song)\n"
                                     "  tweenPos('dad', 500, 500, 60, 'done')\n"
                                     "  tweenAngle('boyfriend', 360, 60, 'done')\n"
                                     "  tweenFadeOut(4, 0, 60, 'done')\n"
                                     "end\n"
                                     "function update(elapsed) end\n"
                                     "function done(name) end\n");
    const char* const ways[] = {"the song's end", "Exit to menu", "Restart Song"};
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        std::unique_ptr<Scene> scene;
        {
            Ref<PlayState> play = startedPlay(chartWithNotes());
            ASSERT_TRUE(play && play->songStarted);
            frames(60);
            ASSERT_TRUE(PlayState::luaModchart) << "the script runs";
            scene = std::make_unique<Scene>(play);
            ASSERT_GT(scene->notes.size(), 10u);
            if (way == "the song's end")
                play->endSong();
            else
                choose(play, way);
        }
        frames(4);
        ASSERT_FALSE(scene->play.lock() == NxG::get_state()) << "the screen was left";
        scene->expectGone();
        // One more screen; a restart's new play screen is left with it, for the next case.
        NxG::switchState(make<FreeplayState>());
        frames(2);
        scene->expectCachesGaveBack();
    }
}

// Played again and again, one song leaves the caches as it left them the time before: no
// graphic under a key of its own, no decode of what no screen shows any more, no pooled point
// or rectangle kept by what the play or the menu after it made (a note never spawned, a text
// or dialogue box never shown, a camera target, a sprite sheet cut again).
TEST_F(PlayScreenLifetime, PlaysOfOneSongLeaveTheCachesAsTheOneBefore) {
    struct Held {
        size_t graphics;
        std::uint64_t images, sounds;
        int points, rects;
    };
    std::vector<Held> after;
    for (int play = 0; play < 3; ++play) {
        {
            Ref<PlayState> state = startedPlay(chartWithNotes());
            ASSERT_TRUE(state && state->songStarted);
            frames(30);
            state->endSong();
        }
        frames(4);
        NxG::switchState(make<FreeplayState>());
        frames(4);
        after.push_back({NxG::bitmap->size(), display::BitmapData::decodedFiles().heldBytes(),
                         display::Sound::decodedFiles().heldBytes(), NxPoint::_pool.inUse(),
                         NxRect::_pool.inUse()});
    }
    for (size_t i = 2; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].graphics, after[i - 1].graphics) << "graphics cached";
        EXPECT_EQ(after[i].images, after[i - 1].images) << "bytes of decoded images";
        EXPECT_EQ(after[i].sounds, after[i - 1].sounds) << "bytes of decoded sounds";
        EXPECT_EQ(after[i].points, after[i - 1].points) << "pooled points in use";
        EXPECT_EQ(after[i].rects, after[i - 1].rects) << "pooled rectangles in use";
    }
}

// A script's picture ids belong to its play: the next play of the same song starts with none,
// so a script that scales a picture before making it, or makes it only when its width reads
// 0, acts on its own new picture and never on the last play's destroyed one. An id whose
// picture is gone names no actor for any call.
TEST_F(PlayScreenLifetime, ScriptPictureIdsGoWithTheirPlay) {
    const std::filesystem::path songFolder = folder(ownKey("picture-ids"));
    make<display::BitmapData>(8, 8, true, 0xff3366ccu)->savePNG((songFolder / "pic.png").string());
    const std::string poke = "function poke(id)\n"
                             "  setActorScale(2, id) setActorScaleXY(2, 2, id) setActorX(5, id)\n"
                             "  setActorAlpha(0.5, id) tweenPos(id, 1, 1, 1) playActorAnimation(id, 'idle')\n"
                             "  width = getActorWidth(id)\n"
                             "end\n";
    struct Case {
        const char* name;
        const char* start;
        const char* id;
        Float scale; // of the play's own picture
    } cases[] = {
        {"scaled before it is made",
         "function start() setActorScale(2, 'overlay') makeSprite('pic', 'overlay') end\n", "overlay", 1},
        {"made when its width is 0",
         "function start()\n"
         "  if getActorWidth('pic') == 0 then makeSprite('pic', 'pic') end\n"
         "  setActorScale(2, 'pic')\n"
         "end\n",
         "pic", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(ownKey("picture-ids"), std::string(c.start) + poke);
        std::weak_ptr<NxSprite> last;
        for (int play = 0; play < 2; ++play) {
            SCOPED_TRACE(play);
            Ref<PlayState> state = startedPlay(emptyChart(ownSong("Picture Ids")));
            ASSERT_TRUE(state && state->songStarted);
            frames(3);
            ASSERT_EQ(NxG::get_state(), state) << "the song goes on";
            ASSERT_EQ(ModchartState::luaSprites.count(c.id), 1u);
            const Ref<NxSprite> picture = ModchartState::luaSprites[c.id];
            EXPECT_TRUE(last.expired()) << "the last play's picture is gone";
            EXPECT_GE(slotOf(*state, picture), 0) << "on this play's screen";
            EXPECT_EQ(picture->scale->x, c.scale);
            last = picture;
            if (play == 1) {
                // Gone before its screen: every actor call finds no actor, traced once.
                LifetimeTraces traces;
                state->removeObject(picture);
                picture->destroy();
                for (int i = 0; i < 2; ++i)
                    EXPECT_EQ(
                        PlayState::luaModchart->callLua("poke", {rt::Dynamic(std::string(c.id))}).toString(),
                        "0");
                EXPECT_EQ(traces.count("its picture is gone"), 1);
                EXPECT_EQ(PlayState::luaModchart->getVar("width", "float").toFloat(), 0);
            }
            NxG::switchState(make<FreeplayState>());
            frames(2);
            EXPECT_TRUE(ModchartState::luaSprites.empty()) << "the ids went with the screen";
        }
        EXPECT_TRUE(last.expired());
    }
}

// An id is bounded and the map counts against the pictures a song may make: a song that makes
// more pictures than it may under long unique ids holds as many each play, never more.
TEST_F(PlayScreenLifetime, PictureIdsAreBoundedPerPlay) {
    const std::filesystem::path songFolder = folder(ownKey("picture-id-bytes"));
    make<display::BitmapData>(4, 4, true, 0xff3366ccu)->savePNG((songFolder / "pic.png").string());
    script(ownKey("picture-id-bytes"),
           "function start()\n"
           "  makeSprite('pic', string.rep('x', 2^20))\n"
           "  makeSprite('pic', string.rep('x', 257))\n"
           "  makeSprite('pic', string.rep('x', 256))\n"
           "  for i = 1, 100 do makeSprite('pic', string.rep('i', 253) .. i) end\n"
           "end\n");
    for (int play = 0; play < 2; ++play) {
        SCOPED_TRACE(play);
        LifetimeTraces traces;
        Ref<PlayState> state = startedPlay(emptyChart(ownSong("Picture Id Bytes")));
        ASSERT_TRUE(state && state->songStarted);
        EXPECT_EQ(ModchartState::luaSprites.size(), size_t(ModchartState::MAX_SPRITES - 2));
        size_t longest = 0;
        for (const auto& entry : ModchartState::luaSprites)
            longest = std::max(longest, entry.first.size());
        EXPECT_EQ(longest, ModchartState::MAX_SPRITE_ID);
        EXPECT_EQ(traces.count("no script picture under an id longer than 256 bytes"), 1);
        NxG::switchState(make<FreeplayState>());
        frames(2);
        EXPECT_TRUE(ModchartState::luaSprites.empty());
    }
}
