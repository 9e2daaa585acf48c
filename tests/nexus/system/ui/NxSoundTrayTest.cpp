// The sound tray: lit bars, the beep from the generated pack, the timing of the rise, and
// the save written at each change and once more when the tray hides.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "nexus/system/ui/NxSoundTray.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "platform/display/SharedObject.h"
#include "runtime/Serializer.h"
#include "tests/nexus/sound/SaveDirectory.h"
#include "tests/nexus/sound/SoundFixture.h"

namespace {

class NxSoundTrayTest : public SoundFixture {
protected:
    SaveDirectory saves;
    Ref<NxSave> oldSave = NxG::save;
    Ref<NxSoundTray> tray;

    void SetUp() override {
        SoundFixture::SetUp();
        NxG::save = make<NxSave>();
        NxG::save->bind(std::string("tuvolo"), std::string("corvane"));
        tray = make<NxSoundTray>();
    }
    void TearDown() override {
        NxG::save = oldSave;
        display::Assets::reset();
        SoundFixture::TearDown();
    }

    Int litBars() const {
        Int lit = 0;
        for (const auto& bar : tray->_bars)
            lit += bar->alpha == 1;
        return lit;
    }
    // The game's save as its file holds it; an empty record when there is none.
    rt::Dynamic onDisk() const {
        EXPECT_TRUE(display::SharedObject::waitForWrites()); // written by the save writer's thread
        std::ifstream in(saves.dir / "corvane" / "tuvolo.sol", std::ios::binary);
        if (!in) return rt::Dynamic::record();
        std::ostringstream text;
        text << in.rdbuf();
        return rt::Unserializer::run(text.str());
    }
};

} // namespace

TEST_F(NxSoundTrayTest, LightsTheTenthsOfTheVolumeRoundingHalvesUp) {
    struct Case {
        Float volume;
        Bool muted;
        Int lit;
    };
    const Case cases[] = {{0.55, false, 6}, {0.54, false, 5}, {1, false, 10}, {1, true, 0}, {0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        NxG::sound->set_volume(c.volume);
        NxG::sound->muted = c.muted;
        tray->show(true);
        EXPECT_EQ(litBars(), c.lit);
        for (Int i = 0; i < 10; ++i)
            EXPECT_EQ(tray->_bars[static_cast<size_t>(i)]->alpha, i < c.lit ? 1 : 0.5);
    }
}

TEST_F(NxSoundTrayTest, BeepsFromThePackUnlessSilent) {
    ASSERT_TRUE(std::filesystem::exists("manifest/default.json")) << "the asset pack is not built";
    display::Assets::libraryPaths["default"] = "./manifest/default.json";
    display::Assets::loadLibrary("default");
    tray->show(true);
    EXPECT_EQ(display::SoundChannel::playingCount(), 0u);
    EXPECT_EQ(NxG::sound->list->length, 0);
    tray->show();
    EXPECT_EQ(display::SoundChannel::playingCount(), 1u);
    ASSERT_EQ(NxG::sound->list->length, 1);
    EXPECT_GT(NxG::sound->list->members->at(0)->get_length(), 0);
}

TEST_F(NxSoundTrayTest, WaitsOneSecondThenRisesAtTwiceTheGameHeightPerSecond) {
    const Float height = tray->get_height();
    EXPECT_GT(height, 0);
    EXPECT_EQ(tray->y, -height);
    EXPECT_FALSE(tray->visible);
    tray->show(true);
    for (int i = 0; i < 125; ++i) {
        tray->update(8);
        ASSERT_EQ(tray->y, 0) << "update " << i + 1;
    }
    EXPECT_LE(tray->_timer, 0);
    EXPECT_GT(tray->_timer, -1e-9);
    Float last = 0;
    int rising = 0;
    while (tray->active && rising < 100) {
        tray->update(8);
        ++rising;
        if (tray->active) {
            EXPECT_NEAR(last - tray->y, 11.52, 1e-9);
            EXPECT_TRUE(tray->visible);
        }
        last = tray->y;
    }
    EXPECT_EQ(rising, static_cast<int>(std::ceil(height / 11.52)));
    EXPECT_FALSE(tray->visible);
    EXPECT_LE(tray->y, -height);
}

// Each change is in the file as it is made (a close ends the game without its closing write);
// the tray, which the second change keeps shown, writes again once hidden what the front end
// holds then.
TEST_F(NxSoundTrayTest, ChangesAreOnDiskAtOnceAndTheHiddenTrayWritesWhatIsHeld) {
    NxG::sound->changeVolume(-0.1); // the front end's tray is not this one: show it by hand
    tray->show(true);
    EXPECT_DOUBLE_EQ(onDisk().get("volume").toFloat(), 0.9);
    EXPECT_FALSE(onDisk().get("mute").toBool());
    for (int i = 0; i < 50; ++i)
        tray->update(10);
    NxG::sound->toggleMuted();
    tray->show(true);
    EXPECT_TRUE(onDisk().get("mute").toBool());
    for (int i = 0; i < 100; ++i) {
        tray->update(10);
        ASSERT_EQ(tray->y, 0) << (i + 1) * 10 << " ms after the second change";
    }
    NxG::sound->set_volume(0.3); // not through the keys: only the tray's write keeps it
    EXPECT_DOUBLE_EQ(onDisk().get("volume").toFloat(), 0.9);
    while (tray->active)
        tray->update(10);
    EXPECT_DOUBLE_EQ(onDisk().get("volume").toFloat(), 0.3);
    EXPECT_TRUE(onDisk().get("mute").toBool());
}
