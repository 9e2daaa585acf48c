#pragma once
// The camera fixture of tests that render through GL: each is skipped where no GL 3.3 context
// can be made.

#include <functional>

#include "tests/nexus/CameraFixture.h"
#include "tests/nexus/RuleOnAndOffRender.h"
#include "tests/platform/display/GLContext.h"

class GLCameraFixture : public CameraFixture {
protected:
    void SetUp() override {
        CameraFixture::SetUp();
        if (!glReady()) GTEST_SKIP() << "no GL 3.3 context: " << SDL_GetError();
    }

    // The sprite alone on a camera over a plain ground, on a width × height stage, rendered with
    // a renderer rule on and off (see renderWithRuleOnAndOff); change sets the sprite and the
    // camera up first.
    RuleOnAndOff renderAloneWithRule(Int width, Int height, const Ref<NxSprite>& sprite,
                                     const std::function<void(NxSprite&, NxCamera&)>& change,
                                     const std::function<void(display::GLRenderer&, bool)>& setRule,
                                     const std::function<int(const display::GLRenderer&)>& counter) {
        auto stage = make<display::Stage>(width, height, 0xff000000u);
        auto cam = camera(0, 0, width, height, 1);
        cam->bgColor = NxColor(0xff406020u);
        NxG::cameras->add(cam, false);
        stage->addChild(cam->flashSprite);
        sprite->set_cameras(only(cam));
        sprites.push_back(sprite);
        change(*sprite, *cam);
        NxG::cameras->update(0.25);
        const RuleOnAndOff frames = renderWithRuleOnAndOff(*stage, {sprite}, setRule, counter);
        NxG::cameras->remove(cam, false);
        return frames;
    }
};
