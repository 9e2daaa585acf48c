#pragma once
// Button tests: the text fixture's asset tree (default font) plus the default button image of
// the generated pack.

#include <string>

#include "nexus/ui/NxTypedButton.h"
#include "tests/nexus/text/TextFixture.h"

class ButtonFixture : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        const std::string id = NxTypedButton<NxSprite>::DEFAULT_IMAGE;
        library->add(id, std::string(TUVOLO_BUILD_DIR) + "/" + id, display::AssetType::IMAGE);
    }
};
