#pragma once
// A state shown on top of its parent. Its background colour is its own (transparent unless
// given); it is drawn before its members.

#include <functional>

#include "nexus/NxState.h"

class NxBGSprite;

class NxSubState : public NxState {
    RT_CLASS(NxSubState)

    std::function<void()> openCallback;  // every time it is opened
    std::function<void()> closeCallback; // every time it is closed
    // The background sprite (a 1x1 pixel stretched over each camera) in tile render mode.
    Ref<NxBGSprite> _bgSprite;
    // The state that opened it; kept after closing. Weak: a kept sub-state may outlive it.
    WeakRef<NxState> _parentState;
    NxColor _bgColor;
    Bool _created = false;

    void construct(NxColor bgColor = NxColor());

    void destroy() override;
    void draw() override;
    NxColor get_bgColor() const override;
    NxColor set_bgColor(NxColor value) override;
    // Asks the parent to close it, when it is the parent's open sub-state.
    void close();
};
