#pragma once
// Camera tests run at the game's start-up settings (zoom 1, 120 updates a second, the tile
// path, a 1280 × 720 game) on the sprite fixture's in-memory graphics, and put them back.

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/graphics/tile/NxDrawQuadsItem.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "platform/display/Sprite.h"
#include "tests/nexus/SpriteFixture.h"

class CameraFixture : public SpriteFixture {
protected:
    Float savedDefaultZoom = 0, savedInitialZoom = 0;
    Int savedFramerate = 0;
    std::vector<Ref<NxCamera>> cameras;

    void SetUp() override {
        SpriteFixture::SetUp();
        savedDefaultZoom = NxCamera::defaultZoom;
        savedInitialZoom = NxG::initialZoom;
        savedFramerate = NxG::updateFramerate;
        NxCamera::defaultZoom = 1;
        NxG::initialZoom = 1;
        NxG::updateFramerate = 120;
        NxDrawBaseItem::drawCalls = 0;
    }

    void TearDown() override {
        for (auto& camera : cameras)
            camera->destroy();
        cameras.clear();
        SpriteFixture::TearDown();
        NxCamera::defaultZoom = savedDefaultZoom;
        NxG::initialZoom = savedInitialZoom;
        NxG::updateFramerate = savedFramerate;
    }

    Ref<NxCamera> camera(Int x = 0, Int y = 0, Int width = 0, Int height = 0, Float zoom = 0) {
        auto c = make<NxCamera>(x, y, width, height, zoom);
        cameras.push_back(c);
        return c;
    }

    // The draw stack in drawing order.
    static std::vector<NxDrawQuadsItem*> items(const Ref<NxCamera>& c) {
        std::vector<NxDrawQuadsItem*> out;
        for (NxDrawBaseItem* item = c->_headOfDrawStack.get(); item; item = item->next.get())
            out.push_back(static_cast<NxDrawQuadsItem*>(item));
        return out;
    }

    static ArrayRef<Ref<NxCamera>> only(const Ref<NxCamera>& c) {
        auto list = rt::newArray<Ref<NxCamera>>();
        list->push_back(c);
        return list;
    }

    // The solid fills recorded on the camera's canvas, in order.
    static std::vector<display::Graphics::Fill> fills(const Ref<NxCamera>& c) {
        std::vector<display::Graphics::Fill> solid;
        for (const auto& fill : c->canvas->graphics->fills())
            if (fill.kind == display::Graphics::FillKind::Solid) solid.push_back(fill);
        return solid;
    }
};
