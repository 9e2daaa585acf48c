#pragma once
// A sprite class that declares INxSprite: every member of the interface forwards to the sprite.

#include "nexus/INxSprite.h"
#include "nexus/NxSprite.h"

// Base: NxSprite or a class derived from it.
template <class Base = NxSprite> class NxSpriteInterface : public Base, public INxSprite {
public:
    void destroy() override { Base::destroy(); }
    Bool get_active() const override { return this->active; }
    Bool set_active(Bool value) override { return Base::set_active(value); }
    Bool get_visible() const override { return this->visible; }
    Bool set_visible(Bool value) override { return Base::set_visible(value); }
    Float get_x() const override { return this->x; }
    Float set_x(Float value) override { return Base::set_x(value); }
    Float get_y() const override { return this->y; }
    Float set_y(Float value) override { return Base::set_y(value); }
    NxPoint* get_scrollFactor() const override { return this->scrollFactor; }
};
