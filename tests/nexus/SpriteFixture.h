#pragma once
// Sprite and animation tests run on sprites made in memory: a strip of numbered tiles, or an atlas whose
// frames carry the names a test lists (each frame 1 × 1, side by side).

#include <string>
#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "runtime/Error.h"
#include "tests/nexus/graphics/GraphicsFixture.h"

class SpriteFixture : public GraphicsFixture {
protected:
    std::vector<Ref<NxSprite>> sprites;

    void TearDown() override {
        for (auto& sprite : sprites)
            sprite->destroy();
        sprites.clear();
        GraphicsFixture::TearDown();
    }

    // count tiles of 1 × 1.
    Ref<NxSprite> tileSprite(Int count) {
        auto sprite = make<NxSprite>();
        sprite->loadGraphic(rt::Dynamic(make<display::BitmapData>(count, 1)), true, 1, 1);
        sprites.push_back(sprite);
        return sprite;
    }

    Ref<NxSprite> atlasSprite(const std::vector<std::string>& names) {
        std::string xml = "<TextureAtlas imagePath=\"a.png\">";
        for (size_t i = 0; i < names.size(); ++i)
            xml += "<SubTexture name=\"" + names[i] + "\" x=\"" + std::to_string(i) +
                   "\" y=\"0\" width=\"1\" height=\"1\"/>";
        xml += "</TextureAtlas>";
        auto bitmap = make<display::BitmapData>(static_cast<Int>(names.size()), 1);
        auto sprite = make<NxSprite>();
        sprite->set_frames(NxAtlasFrames::fromSparrow(rt::Dynamic(bitmap), xml));
        sprites.push_back(sprite);
        return sprite;
    }

    // The names of the frames an animation plays, in order.
    static std::vector<std::string> frameNames(const Ref<NxSprite>& sprite, const Ref<NxAnimation>& anim) {
        std::vector<std::string> names;
        for (Int index : *anim->frames)
            names.push_back(*(*sprite->frames->frames)[static_cast<size_t>(index)]->name);
        return names;
    }

    static std::string errorOf(const std::function<void()>& run) {
        try {
            run();
        } catch (const rt::Error& e) {
            return e.message();
        }
        return "";
    }
};
