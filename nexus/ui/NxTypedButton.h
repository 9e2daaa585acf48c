#pragma once
// A sprite the player operates with the mouse or by touch. It is always normal, highlight (a
// pointer is over it) or pressed, shows the status as an animation of its own graphic, draws
// an optional label sprite of type T over itself at a per-status offset and alpha, and fires
// onDown (pressed), onUp (a press ended on it: the click), onOver (a pointer came over it)
// and onOut (the pointer left or the press was abandoned). It answers INxInput from its own
// input: pressed from entering the pressed status until leaving it.
//
// A left-button release anywhere on the stage ends a press at once (the stage's "mouseUp"
// listener, which holds the button weakly), before the next update looks at the mouse.
//
// Instantiated for NxSprite and NxText (NxTypedButton.cpp); a further label type adds one line
// there. Sections: construction and lifetime, per update, input checks, handlers, label.

#include <limits>
#include <optional>
#include <string>

#include "nexus/NxSprite.h"
#include "nexus/input/INxInput.h"
#include "nexus/input/NxInput.h"
#include "nexus/input/NxStageListeners.h"
#include "nexus/ui/NxButtonEvent.h"

namespace display {
class MouseEvent;
}
class NxPointer;

template <class T> class NxTypedButton : public NxSprite, public INxInput {
    RT_CLASS(NxTypedButton)

    static constexpr Int NORMAL = 0;
    static constexpr Int HIGHLIGHT = 1;
    static constexpr Int PRESSED = 2;
    static constexpr const char* DEFAULT_IMAGE = "nexus/images/ui/button.png";

    Ref<T> label;                    // written through set_label
    ArrayRef<NxPoint*> labelOffsets; // per status; pooled points, owned
    ArrayRef<Float> labelAlphas;     // per status; times alpha gives the label's alpha
    ArrayRef<std::string> statusAnimations;
    Bool allowSwiping = true;   // a pointer already held down presses it on arrival
    ArrayRef<Int> mouseButtons; // NxMouseButton ids that operate it
    // Screen pixels the pressing pointer may move from its press before the press is
    // abandoned; infinity switches the test off.
    Float maxInputMovement = std::numeric_limits<Float>::infinity();
    Int status = NORMAL; // written through set_status
    Ref<NxButtonEvent> onUp;
    Ref<NxButtonEvent> onDown;
    Ref<NxButtonEvent> onOver;
    Ref<NxButtonEvent> onOut;
    Ref<NxSprite> _spriteLabel; // label seen as a sprite
    Ref<NxInput> input;         // the button's own press state
    Int lastStatus = -1;        // status whose animation played last; -1: none yet

    void construct(Float x = 0, Float y = 0, NxButtonEvent::Callback onClick = nullptr);

    // ---- overrides, in slot order ----
    void destroy() override;
    void update(Float elapsed) override;
    void draw() override;
    Float set_x(Float value) override;
    Float set_y(Float value) override;
    void graphicLoaded() override;
    Float set_alpha(Float value) override;

    // ---- introduced, in slot order ----
    virtual void loadDefaultGraphic();
    virtual void updateStatusAnimation();
    virtual void updateButton();
    virtual void onUpHandler();
    virtual void onDownHandler();
    virtual void onOverHandler();
    virtual void onOutHandler();

    // ---- plain operations ----
    void setupAnimation(const std::string& animationName, Int frameIndex);
    Bool checkMouseOverlap();
    Bool checkTouchOverlap();
    Bool checkInput(NxPointer* pointer, INxInput* pressInput, NxPoint* pressPosition,
                    const Ref<NxCamera>& camera);
    void updateStatus(INxInput* pressInput);
    void updateLabelPosition();
    void updateLabelAlpha();
    void onUpEventListener(display::MouseEvent& event);
    Ref<T> set_label(const Ref<T>& value);
    Int set_status(Int value);

    // The mouse button or touch whose press put the button into the pressed status; not
    // owned: null once that input is gone.
    INxInput* get_currentInput() const;
    void set_currentInput(INxInput* value);
    Ref<rt::Object> currentInputObject() const { return _currentInputOwner.lock(); }

    Bool get_justReleased() const override { return input && input->get_justReleased(); }
    Bool get_pressed() const override { return input && input->get_pressed(); }
    Bool get_justPressed() const override { return input && input->get_justPressed(); }

protected:
    Bool isDestroyed() const { return !input; }

private:
    // A label keeps its own scroll factor point, given the button's values when set and at
    // every draw: a shared point would go back to the pool with a label destroyed on its own
    // while the button still used it. A label that still shares one (set by hand) gets its
    // own before it goes.
    void detachLabel(const Ref<NxSprite>& old);
    void syncLabelScroll();
    // check(camera) for each of the button's cameras in order; whether any said true.
    template <class Check> Bool overAnyCamera(Check check);

    WeakRef<rt::Object> _currentInputOwner;
    INxInput* _currentInput = nullptr;
    NxStageListeners _listeners;
};
