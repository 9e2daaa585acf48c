// What the play screen's cameras show against its HUD, on the generated pack: both singers
// whole and clear of the receptor rows, the health bar with its icons and the score line, in
// either scroll direction, in the opening camera and in either singer's sections; the expo
// stages' full-screen overlays over the whole view at the zooms those cameras take; each song's
// health icons showing its own singers, clear of the score line; and the settings screen's value
// slots clear of its logo and info box.
//
// Sections: fixture and boxes, singers against the HUD, overlays, icons, settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/animation/NxAnimation.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/graphics/frames/NxFrame.h"
#include "platform/display/BitmapData.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/HealthIcon.h"
#include "source/OptionBar.h"
#include "source/RiloOptions.h"
#include "tests/source/PlayScreenFixture.h"

// ---- fixture and boxes ----

namespace {

struct Box {
    double l = 0, t = 0, r = -1, b = -1;
    bool empty() const { return r < l || b < t; }
    bool intersects(const Box& o) const {
        return !empty() && !o.empty() && l < o.r && o.l < r && t < o.b && o.t < b;
    }
    bool contains(const Box& o) const { return l <= o.l && t <= o.t && r >= o.r && b >= o.b; }
    Box& operator|=(const Box& o) {
        if (o.empty()) return *this;
        if (empty()) return *this = o;
        l = std::min(l, o.l), t = std::min(t, o.t), r = std::max(r, o.r), b = std::max(b, o.b);
        return *this;
    }
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "(" << std::lround(box.l) << ", " << std::lround(box.t) << ") to (" << std::lround(box.r)
               << ", " << std::lround(box.b) << ")";
}

// Where the sprite's current frame shows anything (alpha above a quarter), on its frame: the
// picture as it is drawn, flips included.
Box opaqueOnFrame(NxSprite& sprite) {
    if (!sprite.frame) return {};
    const bool animFlip = sprite.animation && sprite.animation->_curAnim && sprite.animation->_curAnim->flipX;
    const bool flipX = (sprite.flipX != bool(sprite.frame->flipX)) != animFlip;
    auto pixels = sprite.frame->paintRotatedAndFlipped(nullptr, nullptr, 0, flipX, false, false, true);
    Box box;
    for (Int y = 0; y < pixels->height; ++y)
        for (Int x = 0; x < pixels->width; ++x)
            if ((pixels->getPixel32(x, y) >> 24) > 64) box |= Box{double(x), double(y), x + 1.0, y + 1.0};
    return box;
}

// A box on the sprite's frame as the camera puts it on the screen: the sprite's position,
// offset, scale around its origin and scroll factor, then the camera's scroll and zoom.
Box onScreen(const NxSprite& sprite, const NxCamera& camera, const Box& onFrame) {
    if (onFrame.empty()) return {};
    auto toX = [&](double u) {
        const double p = sprite.x - sprite.offset->x - camera.scroll->x * sprite.scrollFactor->x +
                         sprite.origin->x + (u - sprite.origin->x) * sprite.scale->x;
        return camera.x + camera.width / 2.0 + (p - camera.width / 2.0) * camera.zoom;
    };
    auto toY = [&](double v) {
        const double p = sprite.y - sprite.offset->y - camera.scroll->y * sprite.scrollFactor->y +
                         sprite.origin->y + (v - sprite.origin->y) * sprite.scale->y;
        return camera.y + camera.height / 2.0 + (p - camera.height / 2.0) * camera.zoom;
    };
    const double x0 = toX(onFrame.l), x1 = toX(onFrame.r), y0 = toY(onFrame.t), y1 = toY(onFrame.b);
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

Box wholeFrame(const NxSprite& sprite) {
    return {0, 0, double(sprite.frameWidth), double(sprite.frameHeight)};
}

const Box kScreen{0, 0, 1280, 720};

class PlayLayout : public PlayScreenFixture {
protected:
    Ref<PlayState> play;

    void open(const std::string& song, Int week, bool downscroll) {
        NxG::save->data.set("downscroll", downscroll);
        painted.clear(); // the frames of the play before go with it
        handOver(song, week);
        play = enter();
        ASSERT_TRUE(play);
    }
    void TearDown() override {
        play = nullptr;
        PlayScreenFixture::TearDown();
    }

    // Frames until the section work has turned the camera to the opponent: the countdown's
    // last steps fall in the first section, which every chart of the pack gives the opponent.
    void untilTheFirstSection() {
        const double stop = now + 10000;
        while (now < stop && Conductor::songPosition < -Conductor::stepCrochet * 14)
            frame();
        frames(2);
    }
    // The section under the clock handed to the player; one frame turns the camera to him.
    void handTheSectionToThePlayer() {
        rt::Dynamic sections = PlayState::SONG.get("notes");
        for (size_t i = 0; i < sections.size(); ++i)
            sections.at(i).set("mustHitSection", true);
        frame();
    }
    // The camera where its follow comes to rest, at the zoom given.
    void restCamera(Float zoom) {
        PlayState::focusCamera(play->camGame, play->camFollow);
        play->camGame->set_zoom(zoom);
    }

    // Where each pose's frame shows anything, painted once per play: the three cameras checked
    // show the same frames, and painting them is most of this test's time.
    std::map<std::pair<const NxFrame*, bool>, Box> painted;
    Box paintedPose(Character& singer) {
        const bool animFlip = singer.animation->_curAnim && singer.animation->_curAnim->flipX;
        const bool flipX = (singer.flipX != bool(singer.frame->flipX)) != animFlip;
        const auto key = std::make_pair(singer.frame.get(), flipX);
        const auto found = painted.find(key);
        if (found != painted.end()) return found->second;
        return painted[key] = opaqueOnFrame(singer);
    }

    // Every frame of every animation the singer shows on stage, as the world camera puts it.
    Box everyPose(Character& singer, const NxCamera& camera) {
        const std::string before =
            singer.animation->_curAnim ? singer.animation->_curAnim->name.value_or("") : "";
        Box all;
        for (const std::string& name : singer.animation->getNameList()) {
            if (name == "firstDeath" || name == "deathLoop" || name == "deathConfirm") continue;
            const Int count = singer.animation->getByName(name)->numFrames();
            for (Int i = 0; i < count; ++i) {
                singer.playAnim(name, true, false, i);
                if (singer.frame) all |= onScreen(singer, camera, paintedPose(singer));
            }
        }
        if (!before.empty()) singer.playAnim(before, true);
        return all;
    }

    // What the HUD keeps for itself: each receptor row, and the health bar's row with the icons
    // wherever the health takes them along it and the score line below or above it.
    std::vector<std::pair<std::string, Box>> hudRows() const {
        const NxCamera& hud = *play->camHUD;
        Box opponentRow, playerRow;
        for (const auto& receptor : *PlayState::cpuStrums->members)
            opponentRow |= onScreen(*receptor, hud, wholeFrame(*receptor));
        for (const auto& receptor : *PlayState::playerStrums->members)
            playerRow |= onScreen(*receptor, hud, wholeFrame(*receptor));
        // The receptors fade in from 10 pixels above their rest.
        for (Box* row : {&opponentRow, &playerRow})
            if (!row->empty()) row->b += 10;
        const NxSprite& bar = *play->healthBarBG;
        Box health = onScreen(bar, hud, wholeFrame(bar));
        for (const Ref<HealthIcon>& icon : {play->iconP1, play->iconP2}) {
            Box face = onScreen(*icon, hud, opaqueOnFrame(*icon));
            health |= Box{bar.x - 150 + 26, face.t, bar.x + bar.width + 150 - 26, face.b};
        }
        health |= onScreen(*play->scoreTxt, hud, wholeFrame(*play->scoreTxt));
        return {{"the opponent's receptors", opponentRow},
                {"the player's receptors", playerRow},
                {"the health bar's row", health}};
    }
};

// Every stage, by a song that plays on it.
struct StageSong {
    const char* song;
    Int week;
    const char* stage;
};
const StageSong kStageSongs[] = {{"tutorial", 0, "stage"}, {"vude", 1, "expo"},
                                 {"voca", 1, "expo-two"},  {"endless", 1, "endless"},
                                 {"veggie", 2, "concert"}, {"vanish", 2, "concert"}};

} // namespace

// ---- singers against the HUD ----

// In the opening camera (before the first section turns it), in the opponent's and in the
// player's sections, with the notes coming down or up: each singer shown on the stage stands
// whole on the screen, and no pose of his reaches a receptor row, the health bar with its icons
// or the score line.
TEST_F(PlayLayout, SingersStandClearOfTheHudInEitherScrollAndEveryCamera) {
    for (const StageSong& s : kStageSongs)
        for (const bool downscroll : {false, true}) {
            SCOPED_TRACE(std::string(s.song) + (downscroll ? ", downscroll" : ", upscroll"));
            open(s.song, s.week, downscroll);
            ASSERT_EQ(PlayState::curStage, s.stage);
            const Float zoom = play->defaultCamZoom;
            auto check = [&](const char* camera) {
                SCOPED_TRACE(camera);
                const auto rows = hudRows();
                for (const Ref<Character>& singer : {PlayState::dad, Ref<Character>(PlayState::boyfriend)}) {
                    if (!singer || !singer->visible ||
                        std::find(play->members->begin(), play->members->end(), singer) ==
                            play->members->end())
                        continue;
                    const Box poses = everyPose(*singer, *play->camGame);
                    EXPECT_TRUE(kScreen.contains(poses)) << singer->curCharacter << " at " << poses;
                    for (const auto& [what, row] : rows)
                        EXPECT_FALSE(poses.intersects(row)) << singer->curCharacter << " at " << poses
                                                            << " reaches " << what << " at " << row;
                }
            };
            // The camera as the play opens: focused on its start point, barely eased since.
            check("opening");
            untilTheFirstSection();
            restCamera(zoom);
            check("opponent's sections");
            handTheSectionToThePlayer();
            restCamera(zoom);
            check("player's sections");
            NxG::switchState(make<MainMenuState>());
            frame();
            play = nullptr;
        }
}

// ---- overlays ----

// The black picture that the expo stages fade in for the spotlight (Zuvovidur) and the closing
// fade (Voca) covers the whole view in the opening camera and in either singer's sections, at
// the stages' rest zoom, at the zoom the spotlight moments tween to, and a little below the rest;
// the red glow over Voca, on the HUD camera, covers the screen at the HUD's zooms.
TEST_F(PlayLayout, FullScreenOverlaysCoverTheWholeViewAtTheStagesZooms) {
    for (const StageSong& s : {StageSong{"zuvovidur", 1, "expo"}, StageSong{"voca", 1, "expo-two"}}) {
        SCOPED_TRACE(s.song);
        open(s.song, s.week, false);
        ASSERT_TRUE(play->bgblack);
        const NxSprite& black = *play->bgblack;
        const Float rest = play->defaultCamZoom;
        auto check = [&](const char* camera) {
            for (const Float zoom : {rest - 0.1, rest, rest + 0.3}) {
                play->camGame->set_zoom(zoom);
                const Box shown = onScreen(black, *play->camGame, wholeFrame(black));
                EXPECT_TRUE(shown.contains(kScreen)) << camera << " at zoom " << zoom << ": " << shown;
            }
        };
        PlayState::focusCamera(play->camGame, play->camFollow);
        check("opening");
        untilTheFirstSection();
        restCamera(rest);
        check("opponent's sections");
        handTheSectionToThePlayer();
        restCamera(rest);
        check("player's sections");
        if (s.song == std::string("voca")) {
            ASSERT_TRUE(play->light1);
            for (const Float zoom : {1.0, 1.05}) {
                play->camHUD->set_zoom(zoom);
                const Box shown = onScreen(*play->light1, *play->camHUD, wholeFrame(*play->light1));
                EXPECT_TRUE(shown.contains(kScreen)) << "the glow at HUD zoom " << zoom << ": " << shown;
            }
        }
        NxG::switchState(make<MainMenuState>());
        frame();
        play = nullptr;
    }
}

// ---- icons ----

namespace {

// How many shown pixels of the sprite's current frame fall on each colour, read at five bits a
// channel; outlines and shading (near black) are left out.
std::map<uint32_t, Int> coloursOf(NxSprite& sprite, Int& shown) {
    std::map<uint32_t, Int> count;
    shown = 0;
    if (!sprite.frame) return count;
    auto pixels = sprite.frame->paint(nullptr, nullptr, false, true);
    for (Int y = 0; y < pixels->height; ++y)
        for (Int x = 0; x < pixels->width; ++x) {
            const uint32_t p = pixels->getPixel32(x, y);
            if ((p >> 24) < 250) continue;
            ++shown;
            const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            if (r + g + b < 150) continue;
            ++count[(r >> 3) << 10 | (g >> 3) << 5 | b >> 3];
        }
    return count;
}

} // namespace

// Each song's two icons are its own singers' faces: every colour that makes up a good part of an
// icon's face (hair, skin) is worn by the singer it stands for, as he stands on the stage at the
// start; a singer whom the stage does not show has an empty icon.
TEST_F(PlayLayout, EachSongsIconsShowItsOwnSingers) {
    for (const char* song :
         {"tutorial", "vude", "zuvovidur", "voca", "endless", "veggie", "adore", "siu", "vanish"}) {
        SCOPED_TRACE(song);
        open(song, 1, false);
        const std::pair<Ref<HealthIcon>, Ref<Character>> sides[] = {{play->iconP2, PlayState::dad},
                                                                    {play->iconP1, PlayState::boyfriend}};
        for (const auto& [icon, singer] : sides) {
            SCOPED_TRACE(singer->curCharacter);
            const bool onStage = singer->visible && std::find(play->members->begin(), play->members->end(),
                                                              singer) != play->members->end();
            Int iconShown = 0, singerShown = 0;
            const auto face = coloursOf(*icon, iconShown);
            const auto figure = coloursOf(*singer, singerShown);
            if (!onStage) {
                EXPECT_EQ(iconShown, 0) << "an icon for a singer the stage does not show";
                continue;
            }
            ASSERT_GT(iconShown, 0);
            for (const auto& [colour, pixels] : face) {
                if (pixels * 10 < iconShown) continue;
                const auto worn = figure.find(colour);
                EXPECT_TRUE(worn != figure.end() && worn->second * 200 >= singerShown)
                    << "the icon's colour " << std::hex << colour << std::dec << " (" << pixels << " of "
                    << iconShown << " pixels) is not the singer's";
            }
        }
        NxG::switchState(make<MainMenuState>());
        frame();
        play = nullptr;
    }
}

// The icons at rest, wherever the health puts them along the bar, stand whole on the screen
// and clear of the score line, with the bar at the bottom or (downscroll) at the top.
TEST_F(PlayLayout, IconsLeaveTheScoreLineClearInEitherScroll) {
    for (const bool downscroll : {false, true}) {
        SCOPED_TRACE(downscroll ? "downscroll" : "upscroll");
        open("vude", 1, downscroll);
        const NxCamera& hud = *play->camHUD;
        const Box score = onScreen(*play->scoreTxt, hud, wholeFrame(*play->scoreTxt));
        for (const Float health : {0.1, 1.0, 1.9}) {
            play->health = health;
            frame();
            for (const Ref<HealthIcon>& icon : {play->iconP1, play->iconP2}) {
                icon->setGraphicSize(150);
                icon->updateHitbox();
                const Box face = onScreen(*icon, hud, opaqueOnFrame(*icon));
                EXPECT_TRUE(kScreen.contains(face)) << "at health " << health << ": " << face;
                EXPECT_FALSE(face.intersects(score))
                    << "at health " << health << ": " << face << " over the score line at " << score;
            }
        }
        NxG::switchState(make<MainMenuState>());
        frame();
        play = nullptr;
    }
}

// ---- settings ----

// On the compact settings screen, no block's value slot runs under the logo or the info box.
TEST_F(PlayLayout, SettingsValueSlotsStayClearOfTheLogoAndTheInfoBox) {
    auto screen = make<RiloOptions>();
    NxG::switchState(screen);
    runFor(2000); // the blocks have dropped into place
    const NxCamera& camera = *NxG::camera;
    Ref<NxSprite> logo;
    for (const auto& member : *screen->members)
        if (auto sprite = std::dynamic_pointer_cast<NxSprite>(member);
            sprite && sprite->frames && sprite->animation->getByName("bump"))
            logo = sprite;
    ASSERT_TRUE(logo);
    const Box logoBox = onScreen(*logo, camera, opaqueOnFrame(*logo));
    const Box infoBox = onScreen(*screen->infoBox, camera, opaqueOnFrame(*screen->infoBox));
    for (const Ref<OptionBar>& block : screen->settingsBlocks) {
        SCOPED_TRACE(block->option);
        NxSprite& brick = *block->bg;
        // The slot is the dark run along the brick's middle row, from where the value is written.
        auto pixels = brick.frame->paint(nullptr, nullptr, false, true);
        const Int row = pixels->height / 2;
        Int from = Int(block->optionValueText->x - brick.x + brick.offset->x), to = from;
        while (to < pixels->width) {
            const uint32_t p = pixels->getPixel32(to, row);
            if (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) > 300) break;
            ++to;
        }
        ASSERT_GT(to, from + 20) << "no dark value slot found on the brick";
        const Box slot = onScreen(brick, camera, Box{double(from), row - 20.0, double(to), row + 20.0});
        EXPECT_FALSE(slot.intersects(logoBox)) << "slot " << slot << ", logo " << logoBox;
        EXPECT_FALSE(slot.intersects(infoBox)) << "slot " << slot << ", info box " << infoBox;
    }
}
