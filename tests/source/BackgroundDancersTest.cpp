// The two crowd sprites over the generated pack: their half-dances alternate on every call,
// restart from the first frame, follow danceDir written by name, and the schoolgirls skip the
// frame between their halves.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/Reflect.h"
#include "source/BackgroundDancer.h"
#include "source/BackgroundGirls.h"
#include "tests/source/CharacterFixture.h"

class BackgroundDancersTest : public CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        for (const char* library : {"week4", "week6"}) {
            display::Assets::libraryPaths[library] = std::string("./manifest/") + library + ".json";
            display::Assets::loadLibrary(library);
        }
    }

    // Both classes, made by name as a stage would.
    static std::vector<Ref<NxSprite>> both() {
        std::vector<Ref<NxSprite>> out;
        for (const char* name : {"BackgroundGirls", "BackgroundDancer"})
            out.push_back(std::static_pointer_cast<NxSprite>(
                rt::Reflect::create(name, {rt::Dynamic(Float(10)), rt::Dynamic(Float(20))})));
        return out;
    }

    static Int frameNumber(const Ref<NxSprite>& s) { return s->animation->_curAnim->curFrame; }
    static std::string frameName(const Ref<NxSprite>& s) { return *s->frame->name; }
};

TEST_F(BackgroundDancersTest, HalvesAlternateAndRestartFromTheirFirstFrame) {
    for (const auto& s : both()) {
        const std::string cls = s->classInfo().name();
        SCOPED_TRACE(cls);
        ASSERT_NE(s->frames, nullptr) << "atlas missing from the pack";
        EXPECT_EQ(s->x, 10);
        EXPECT_EQ(s->y, 20);
        EXPECT_EQ(animName(*s), "danceLeft");
        EXPECT_FALSE(rt::Reflect::getProperty(Ref<rt::Object>(s), "danceDir").toBool());
        EXPECT_EQ(s->antialiasing, cls == "BackgroundDancer") << "only the dancer follows the setting";

        // Two calls in one frame, from the constructor's half well under way: right, then
        // left again from its first frame.
        s->update(0.2);
        ASSERT_GT(frameNumber(s), 0);
        rt::Reflect::callMethod(Ref<rt::Object>(s), "dance");
        EXPECT_EQ(animName(*s), "danceRight");
        rt::Reflect::callMethod(Ref<rt::Object>(s), "dance");
        EXPECT_EQ(animName(*s), "danceLeft");
        EXPECT_EQ(frameNumber(s), 0);

        // A call while the right half plays cuts it off.
        rt::Reflect::callMethod(Ref<rt::Object>(s), "dance");
        s->update(0.2);
        ASSERT_EQ(animName(*s), "danceRight");
        ASSERT_GT(frameNumber(s), 0);
        rt::Reflect::callMethod(Ref<rt::Object>(s), "dance");
        EXPECT_EQ(animName(*s), "danceLeft");
        EXPECT_EQ(frameNumber(s), 0);

        // danceDir written by name decides the next half.
        rt::Reflect::setProperty(Ref<rt::Object>(s), "danceDir", rt::Dynamic(true));
        rt::Reflect::callMethod(Ref<rt::Object>(s), "dance");
        EXPECT_EQ(animName(*s), "danceLeft");
        EXPECT_FALSE(rt::Reflect::getProperty(Ref<rt::Object>(s), "danceDir").toBool());

        // Each half plays once at 24 frames a second and holds its last frame.
        s->update(2);
        EXPECT_TRUE(s->animation->_curAnim->finished);
    }
}

TEST_F(BackgroundDancersTest, TheGirlsNeverShowTheFrameBetweenTheirHalves) {
    auto girls = make<BackgroundGirls>(0, 0);
    auto dancer = make<BackgroundDancer>(0, 0);
    std::vector<std::string> girlsShown, dancerShown;
    for (int half = 0; half < 2; ++half) {
        for (int k = 0; k < 20; ++k) {
            girlsShown.push_back(frameName(girls));
            dancerShown.push_back(frameName(dancer));
            girls->update(1.0 / 24);
            dancer->update(1.0 / 24);
        }
        girls->dance();
        dancer->dance();
    }
    auto has = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_FALSE(has(girlsShown, "BG girls group0014"));
    EXPECT_TRUE(has(girlsShown, "BG girls group0013"));
    EXPECT_TRUE(has(girlsShown, "BG girls group0015"));
    EXPECT_TRUE(has(girlsShown, "BG girls group0029"));
    EXPECT_TRUE(has(dancerShown, "bg dancer sketch PINK0014"));
    EXPECT_TRUE(has(dancerShown, "bg dancer sketch PINK0029"));
    EXPECT_EQ(framesOf(*girls, "danceLeft").size(), 14u);
    EXPECT_EQ(framesOf(*dancer, "danceLeft").size(), 15u);
    EXPECT_EQ(framesOf(*girls, "danceRight").size(), 15u);
}
