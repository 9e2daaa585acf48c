/*
 * Turns mouse and touch input into a button's status, events and label appearance. While the
 * button is visible, each update tests the mouse buttons, then the touches if no mouse button hit,
 * against the button in its cameras; a hit may change the status and fire an event, and a changed
 * status then selects the animation. The status also indexes the label's offsets and alphas. A
 * stage listener handles mouse releases between updates. Event callbacks may destroy the button,
 * so the code holds a reference to itself and checks for destruction after steps that can fire
 * one.
 */
#include "nexus/ui/NxTypedButton.h"

#include <algorithm>
#include <cmath>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/input/mouse/NxMouseButton.h"
#include "nexus/input/touch/NxTouchManager.h"
#include "nexus/text/NxText.h"
#include "nexus/util/NxDestroyUtil.h"
#include "platform/display/MouseEvent.h"

// ---- construction and lifetime ----

template <class T> void NxTypedButton<T>::construct(Float x, Float y, NxButtonEvent::Callback onClick) {
    // No status equals -1, so the first visible update always plays an animation.
    lastStatus = -1;
    // Infinity switches off the movement limit in checkInput.
    maxInputMovement = std::numeric_limits<Float>::infinity();
    mouseButtons = rt::newArray<Int>({NxMouseButton::LEFT});
    allowSwiping = true;
    statusAnimations = rt::newArray<std::string>({"normal", "highlight", "pressed"});
    labelAlphas = rt::newArray<Float>({0.8, 1.0, 0.5});
    // These points come from the pool and go back to it in destroy. Like the two arrays above,
    // this one is indexed by status.
    labelOffsets = rt::newArray<NxPoint*>({NxPoint::get(0, 0), NxPoint::get(0, 0), NxPoint::get(0, 1)});
    NxSprite::construct(x, y);
    loadDefaultGraphic();
    onUp = make<NxButtonEvent>(std::move(onClick));
    onDown = make<NxButtonEvent>();
    onOver = make<NxButtonEvent>();
    onOut = make<NxButtonEvent>();
    set_status(NORMAL);
    scrollFactor->set(0, 0);
    // The listener is registered with a weak reference, so the registration alone does not keep
    // the button alive.
    _listeners.add(NxStageListeners::applicationStage(), display::MouseEvent::MOUSE_UP,
                   display::ListenerKey::of(this, &NxTypedButton::onUpEventListener),
                   WeakRef<NxTypedButton>(selfAs<NxTypedButton>()), &NxTypedButton::onUpEventListener);
    input = make<NxInput>(0);
}

template <class T> void NxTypedButton<T>::destroy() {
    if (label) {
        // A label sharing the button's scroll point gets its own first, so that destroying the
        // label cannot affect the point the button still uses.
        detachLabel(label);
        label->destroy();
    }
    set_label(nullptr);
    _spriteLabel = nullptr;
    onUp = NxDestroyUtil::destroy(onUp);
    onDown = NxDestroyUtil::destroy(onDown);
    onOver = NxDestroyUtil::destroy(onOver);
    onOut = NxDestroyUtil::destroy(onOut);
    labelOffsets = NxDestroyUtil::putArray(labelOffsets);
    labelAlphas = nullptr;
    set_currentInput(nullptr);
    input = nullptr;
    _listeners.removeAll();
    NxSprite::destroy();
}

template <class T> void NxTypedButton<T>::loadDefaultGraphic() {
    loadGraphic(rt::Dynamic(DEFAULT_IMAGE), true, 80, 20);
}

template <class T> void NxTypedButton<T>::graphicLoaded() {
    NxSprite::graphicLoaded();
    // The animations are set up again for each loaded graphic, because the frame index they use
    // depends on its frame count.
    setupAnimation("normal", NORMAL);
    setupAnimation("highlight", HIGHLIGHT);
    setupAnimation("pressed", PRESSED);
}

template <class T> void NxTypedButton<T>::setupAnimation(const std::string& animationName, Int frameIndex) {
    // A graphic with fewer frames shows its last frame for the missing statuses.
    const Int index = std::min(frameIndex, numFrames - 1);
    // With two frames, a frameIndex of 2 becomes min(2, 1) = 1.
    animation->add(animationName, rt::newArray<Int>({index}), 30, true);
}

// ---- per update ----

template <class T> void NxTypedButton<T>::update(Float elapsed) {
    if (isDestroyed()) return;
    const Ref<NxTypedButton> self = selfAs<NxTypedButton>(); // a handler's callback may drop it
    NxSprite::update(elapsed);
    if (visible) {
        updateButton();
        // Once destroyed, the button has no input object left, so the update must stop before the
        // lines below use it.
        if (isDestroyed()) return;
        // The comparison also catches status changes made between updates, such as those of the
        // stage listener, and avoids replaying the animation while the status stays the same.
        if (status != lastStatus) {
            updateStatusAnimation();
            lastStatus = status;
        }
    }
    // Runs for hidden buttons too, and after the handlers, so that it follows the presses and
    // releases they made in this update.
    input->update();
}

template <class T> void NxTypedButton<T>::updateStatusAnimation() {
    // A missing array or a status outside it passes no name to play instead of reading out of
    // bounds.
    const Bool named =
        statusAnimations && status >= 0 && static_cast<size_t>(status) < statusAnimations->size();
    animation->play(named ? std::optional<std::string>((*statusAnimations)[static_cast<size_t>(status)])
                          : std::nullopt);
}

template <class T> void NxTypedButton<T>::updateButton() {
    Bool overlapFound = checkMouseOverlap();
    if (!overlapFound) overlapFound = checkTouchOverlap();
    if (isDestroyed()) return;
    INxInput* current = get_currentInput();
    // A release counts as a click only while a pointer is over the button. Pressing, sliding off
    // and releasing outside gives down and out, but no up.
    if (current && current->get_justReleased() && overlapFound) {
        onUpHandler();
        if (isDestroyed()) return;
    }
    // Read again because onUpHandler clears the current input. It also sets the status to NORMAL,
    // so a click is not followed by an out event unless the callback changed the status.
    current = get_currentInput();
    if (status != NORMAL && (!overlapFound || (current && current->get_justReleased()))) onOutHandler();
}

// ---- input checks ----

template <class T> template <class Check> Bool NxTypedButton<T>::overAnyCamera(Check check) {
    const auto cameras = get_cameras();
    Bool overlap = false;
    // Every pair is tried even after a hit, so the status may change more than once.
    for (size_t c = 0; cameras && c < cameras->size() && !isDestroyed(); ++c)
        if (check((*cameras)[c])) overlap = true;
    return overlap;
}

template <class T> Bool NxTypedButton<T>::checkMouseOverlap() {
    const Ref<NxMouse> mouse = NxG::mouse;
    if (!mouse) return false;
    return overAnyCamera([&](const Ref<NxCamera>& camera) {
        Bool overlap = false;
        // checkInput can run a callback that destroys the button, so the loop checks for that
        // before each further mouse button.
        for (size_t b = 0; mouseButtons && b < mouseButtons->size() && !isDestroyed(); ++b) {
            const Ref<NxMouseButton> button = NxMouseButton::getByID((*mouseButtons)[b]);
            if (button && checkInput(mouse.get(), button.get(), button->justPressedPosition, camera))
                overlap = true;
        }
        return overlap;
    });
}

template <class T> Bool NxTypedButton<T>::checkTouchOverlap() {
    const auto touches = NxG::touches ? NxG::touches->list : nullptr;
    return overAnyCamera([&](const Ref<NxCamera>& camera) {
        Bool overlap = false;
        for (size_t t = 0; touches && t < touches->size() && !isDestroyed(); ++t) {
            const Ref<NxTouch> touch = (*touches)[t];
            if (touch && checkInput(touch.get(), touch.get(), touch->justPressedPosition, camera))
                overlap = true;
        }
        return overlap;
    });
}

// Returns whether the pointer is over the button in this camera, and updates the status when it
// is. The pointer supplies the position, while pressInput supplies the pressed state; for a touch
// both are the same object.
template <class T>
Bool NxTypedButton<T>::checkInput(NxPointer* pointer, INxInput* pressInput, NxPoint* pressPosition,
                                  const Ref<NxCamera>& camera) {
    if (maxInputMovement != std::numeric_limits<Float>::infinity()) {
        NxPoint* now = pointer->getScreenPosition(nullptr, NxPoint::get());
        const Float moved = pressPosition ? pressPosition->distanceTo(now) : 0;
        now->put();
        // Only the input that holds the button can be dropped for moving too far. With a limit of
        // 10 and a press at (100, 50), a pointer at (106, 58) has moved exactly 10 and stays; at
        // (109, 62) it has moved 15, so the current input is cleared and this check reports no
        // overlap.
        if (moved > maxInputMovement && pressInput == get_currentInput()) {
            set_currentInput(nullptr);
            return false;
        }
    }
    pointer->getWorldPosition(camera, _point);
    if (!overlapsPoint(_point, true, camera)) return false;
    updateStatus(pressInput);
    return true;
}

template <class T> void NxTypedButton<T>::updateStatus(INxInput* pressInput) {
    // A new press takes over as the current input whatever the status is. The other events start
    // only from NORMAL, so a resting pointer does not fire them again on every update.
    if (pressInput->get_justPressed()) {
        set_currentInput(pressInput);
        onDownHandler();
    } else if (status == NORMAL) {
        // A pointer already held down when it reaches the button presses it if swiping is allowed.
        // The current input is left as it was; the stage listener can still end such a mouse
        // press, since it goes by status.
        if (allowSwiping && pressInput->get_pressed())
            onDownHandler();
        else
            onOverHandler();
    }
}

template <class T> INxInput* NxTypedButton<T>::get_currentInput() const {
    // The raw pointer is only handed out while its owner lives, so an input object that has gone
    // away reads as null.
    return _currentInputOwner.expired() ? nullptr : _currentInput;
}

template <class T> void NxTypedButton<T>::set_currentInput(INxInput* value) {
    // The interface pointer is cast to the object behind it to get a weak reference. An input that
    // is not an rt::Object cannot be tracked this way and is stored as null.
    auto* owner = dynamic_cast<rt::Object*>(value);
    _currentInput = owner ? value : nullptr;
    _currentInputOwner = owner ? owner->weak_from_this() : WeakRef<rt::Object>();
}

// ---- handlers: each sets the status first, so the label's alpha follows at once ----

template <class T> void NxTypedButton<T>::onUpHandler() {
    set_status(NORMAL);
    input->release();
    set_currentInput(nullptr);
    // The local reference keeps the event alive if its callback destroys the button. Status and
    // inputs are settled before firing, so the callback sees the button already released.
    const Ref<NxButtonEvent> event = onUp;
    if (event) event->fire();
}

template <class T> void NxTypedButton<T>::onDownHandler() {
    set_status(PRESSED);
    input->press();
    const Ref<NxButtonEvent> event = onDown;
    if (event) event->fire();
}

template <class T> void NxTypedButton<T>::onOverHandler() {
    // Without an enabled mouse there is no hover state, so the status stays NORMAL and no over
    // event fires.
    if (!NxG::mouse || !NxG::mouse->enabled) {
        set_status(NORMAL);
        return;
    }
    set_status(HIGHLIGHT);
    const Ref<NxButtonEvent> event = onOver;
    if (event) event->fire();
}

template <class T> void NxTypedButton<T>::onOutHandler() {
    set_status(NORMAL);
    // The current input is kept here, unlike in onUpHandler: a pointer that slides off, returns
    // while held and is released over the button still gives an up event.
    input->release();
    const Ref<NxButtonEvent> event = onOut;
    if (event) event->fire();
}

template <class T> void NxTypedButton<T>::onUpEventListener(display::MouseEvent&) {
    // Only a pressed button reacts. onUpHandler clears the current input, so the next update does
    // not report the same release a second time.
    if (isDestroyed() || !visible || !exists || !active || status != PRESSED) return;
    const Ref<NxTypedButton> self = selfAs<NxTypedButton>();
    onUpHandler();
}

// ---- label ----

template <class T> void NxTypedButton<T>::detachLabel(const Ref<NxSprite>& old) {
    // Only a shared point is replaced, by a pooled copy with the same values; a label with its own
    // point keeps it.
    if (old && old->scrollFactor && old->scrollFactor == scrollFactor)
        old->scrollFactor = NxPoint::get(scrollFactor->x, scrollFactor->y);
}

template <class T> void NxTypedButton<T>::syncLabelScroll() {
    if (_spriteLabel && _spriteLabel->scrollFactor && scrollFactor &&
        _spriteLabel->scrollFactor != scrollFactor)
        _spriteLabel->scrollFactor->set(scrollFactor->x, scrollFactor->y);
}

template <class T> Ref<T> NxTypedButton<T>::set_label(const Ref<T>& value) {
    // The old label is detached while it is still stored; setting the same label again skips this.
    if (label && label != value) detachLabel(label);
    label = value;
    // Must always name the same object as label, since positioning, alpha and drawing go through
    // this base-class reference. Null is allowed and turns those steps into no-ops.
    _spriteLabel = value;
    syncLabelScroll();
    updateLabelPosition();
    return value;
}

template <class T> Int NxTypedButton<T>::set_status(Int value) {
    status = value;
    updateLabelAlpha();
    return status;
}

template <class T> Float NxTypedButton<T>::set_alpha(Float value) {
    NxSprite::set_alpha(value);
    updateLabelAlpha();
    return alpha;
}

template <class T> Float NxTypedButton<T>::set_x(Float value) {
    NxSprite::set_x(value);
    updateLabelPosition();
    return x;
}

template <class T> Float NxTypedButton<T>::set_y(Float value) {
    NxSprite::set_y(value);
    updateLabelPosition();
    return y;
}

// A status without an offset entry leaves the label where it is.
template <class T> void NxTypedButton<T>::updateLabelPosition() {
    if (!_spriteLabel || !labelOffsets || status < 0 || static_cast<size_t>(status) >= labelOffsets->size())
        return;
    const NxPoint* offset = (*labelOffsets)[static_cast<size_t>(status)];
    if (!offset) return;
    // The offset is added after rounding down: x = 10.7 with an offset of -1 puts the label at 9,
    // in step with the button's whole pixel.
    const Float baseX = pixelPerfectPosition ? std::floor(x) : x;
    const Float baseY = pixelPerfectPosition ? std::floor(y) : y;
    _spriteLabel->set_x(baseX + offset->x);
    _spriteLabel->set_y(baseY + offset->y);
}

template <class T> void NxTypedButton<T>::updateLabelAlpha() {
    if (!_spriteLabel || !labelAlphas || status < 0 || static_cast<size_t>(status) >= labelAlphas->size())
        return;
    // The two alphas multiply: a status alpha of 0.8 on a button at 0.5 gives the label 0.4.
    _spriteLabel->set_alpha((*labelAlphas)[static_cast<size_t>(status)] * alpha);
}

template <class T> void NxTypedButton<T>::draw() {
    NxSprite::draw();
    if (_spriteLabel && _spriteLabel->visible) {
        // Scroll factor and cameras are copied just before drawing, so changes made directly on
        // the button since the last frame reach the label. Drawing it second puts it on top.
        syncLabelScroll();
        _spriteLabel->set_cameras(get_cameras());
        _spriteLabel->draw();
    }
}

// ---- reflection ----

namespace {

// Left undefined on purpose: a label type without a specialization below fails to compile instead
// of being registered without a name.
template <class T> struct LabelTypeName;
template <> struct LabelTypeName<NxSprite> {
    static constexpr const char* value = "nexus.ui.NxTypedButton<nexus.NxSprite>";
};
template <> struct LabelTypeName<NxText> {
    static constexpr const char* value = "nexus.ui.NxTypedButton<nexus.text.NxText>";
};

template <class T> void reflectButton(rt::ClassBuilder<NxTypedButton<T>>& r) {
    using B = NxTypedButton<T>;
    // Goes through the setter, so that assigning a label by name also detaches the old one and
    // places the new one.
    r.property("label", &B::label, &B::set_label);
    r.field("labelOffsets", &B::labelOffsets);
    r.field("labelAlphas", &B::labelAlphas);
    r.field("statusAnimations", &B::statusAnimations);
    r.field("allowSwiping", &B::allowSwiping);
    r.field("mouseButtons", &B::mouseButtons);
    r.field("maxInputMovement", &B::maxInputMovement);
    r.property("status", &B::status, &B::set_status);
    r.field("onUp", &B::onUp);
    r.field("onDown", &B::onDown);
    r.field("onOver", &B::onOver);
    r.field("onOut", &B::onOut);
    r.field("_spriteLabel", &B::_spriteLabel);
    r.field("input", &B::input);
    // By name the current input is the mouse button or touch object itself.
    r.computed(
        "currentInput", [](B& b) { return b.currentInputObject(); },
        [](B& b, const Ref<rt::Object>& v) { b.set_currentInput(dynamic_cast<INxInput*>(v.get())); });
    r.field("lastStatus", &B::lastStatus);
    r.computed("justReleased", &B::get_justReleased, nullptr);
    r.computed("pressed", &B::get_pressed, nullptr);
    r.computed("justPressed", &B::get_justPressed, nullptr);
    r.method("destroy", &B::destroy);
    r.method("update", &B::update);
    r.method("draw", &B::draw);
    r.method("set_x", &B::set_x);
    r.method("set_y", &B::set_y);
    r.method("graphicLoaded", &B::graphicLoaded);
    r.method("set_alpha", &B::set_alpha);
    r.method("loadDefaultGraphic", &B::loadDefaultGraphic);
    r.method("updateStatusAnimation", &B::updateStatusAnimation);
    r.method("updateButton", &B::updateButton);
    r.method("onUpHandler", &B::onUpHandler);
    r.method("onDownHandler", &B::onDownHandler);
    r.method("onOverHandler", &B::onOverHandler);
    r.method("onOutHandler", &B::onOutHandler);
    r.method("setupAnimation", &B::setupAnimation);
    r.method("checkMouseOverlap", &B::checkMouseOverlap);
    r.method("checkTouchOverlap", &B::checkTouchOverlap);
    r.method("updateLabelPosition", &B::updateLabelPosition);
    r.method("updateLabelAlpha", &B::updateLabelAlpha);
    r.method("set_label", &B::set_label);
    r.method("set_status", &B::set_status);
}

} // namespace

template <class T> const rt::ClassInfo& NxTypedButton<T>::staticClass() {
    // Built once, on the first call, and kept for the rest of the program, so the returned
    // reference stays valid.
    static rt::ClassInfo* info = [] {
        auto* created = new rt::ClassInfo(LabelTypeName<T>::value, &NxSprite::staticClass());
        rt::ClassBuilder<NxTypedButton<T>> builder(*created);
        reflectButton<T>(builder);
        return created;
    }();
    return *info;
}

// The member bodies are in this source file, so a further label type needs its own instantiation
// here, along with a name and a registrar.
template class NxTypedButton<NxSprite>;
template class NxTypedButton<NxText>;

static const rt::ClassRegistrar rtRegistrar_NxTypedButtonSprite{NxTypedButton<NxSprite>::staticClass()};
static const rt::ClassRegistrar rtRegistrar_NxTypedButtonText{NxTypedButton<NxText>::staticClass()};
