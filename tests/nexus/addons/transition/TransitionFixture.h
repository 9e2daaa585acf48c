#pragma once
// Transition tests run on a 1280 × 720 game with the pack's two transition images, empty
// global timer and tween managers, and the transitionable state's statics put back after.

#include <vector>

#include "nexus/NxG.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/addons/transition/TransitionData.h"
#include "nexus/graphics/NxBitmapClass.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"
#include "tests/nexus/graphics/GraphicsFixture.h"

class TransitionFixture : public GraphicsFixture {
protected:
    static constexpr Float kStep = 1.0 / 120;
    Int savedWidth = 0, savedHeight = 0;
    std::vector<Ref<NxBasic>> made; // destroyed after the test

    template <class T> Ref<T> keep(Ref<T> object) {
        made.push_back(object);
        return object;
    }

    void SetUp() override {
        GraphicsFixture::SetUp();
        for (const char* id :
             {"nexus/images/transitions/diamond.png", "nexus/images/transitions/diagonal_gradient.png"})
            library->add(id, std::string(TUVOLO_BUILD_DIR) + "/" + id, display::AssetType::IMAGE);
        savedWidth = NxG::width;
        savedHeight = NxG::height;
        NxG::width = 1280;
        NxG::height = 720;
        clearManagers();
    }

    void TearDown() override {
        for (auto& object : made)
            object->destroy();
        made.clear();
        clearManagers();
        NxTransitionableState::defaultTransIn = nullptr;
        NxTransitionableState::defaultTransOut = nullptr;
        NxTransitionableState::skipNextTransIn = false;
        NxTransitionableState::skipNextTransOut = false;
        NxG::width = savedWidth;
        NxG::height = savedHeight;
        GraphicsFixture::TearDown();
    }

    static void clearManagers() {
        NxTimer::globalManager->clear();
        NxTween::globalManager->clear();
    }

    // The plugins' part of one engine step: timers, then tweens.
    static void plugins(Float elapsed = kStep) {
        NxTimer::globalManager->update(elapsed);
        NxTween::globalManager->update(elapsed);
    }

    // One of the two system-wide records as the title screen makes them: black, sweeping
    // vertically over a region 1.4 times the game size, carrying the diamond strip.
    static Ref<TransitionData> defaultRecord(Float duration, Float directionY) {
        Ref<NxGraphic> diamond = NxGraphic::fromClass(NxBitmapClass::GraphicTransTileDiamond);
        if (diamond) {
            diamond->persist = true;
            diamond->set_destroyOnNoUse(false);
        }
        return make<TransitionData>(std::string("fade"), NxColor(0xFF000000u), duration,
                                    make<NxPoint>(0, directionY), make<TransitionTileData>(diamond, 32, 32),
                                    make<NxRect>(-200, -200, 1.4 * NxG::width, 1.4 * NxG::height));
    }

    static void setDefaults() {
        NxTransitionableState::defaultTransIn = defaultRecord(1.0, -1);
        NxTransitionableState::defaultTransOut = defaultRecord(0.7, 1);
    }

    static Ref<TransitionData> record(const char* type, Float dx = 0, Float dy = 0, Float duration = 1,
                                      Ref<NxRect> region = nullptr) {
        return make<TransitionData>(type ? std::optional<std::string>(type) : std::nullopt,
                                    NxColor(0xFF000000u), duration, make<NxPoint>(dx, dy), nullptr,
                                    std::move(region));
    }
};
