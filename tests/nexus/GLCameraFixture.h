#pragma once
// The camera fixture of tests that render through GL: each is skipped where no GL 3.3 context
// can be made.

#include "tests/nexus/CameraFixture.h"
#include "tests/platform/display/GLContext.h"

class GLCameraFixture : public CameraFixture {
protected:
    void SetUp() override {
        CameraFixture::SetUp();
        if (!glReady()) GTEST_SKIP() << "no GL 3.3 context: " << SDL_GetError();
    }
};
