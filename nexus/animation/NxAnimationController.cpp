/*
 * Keeps a sprite's named animations, plays one of them at a time and turns frame indices into the
 * sprite's current frame. The add methods work out a list of positions in the sprite's frame
 * collection, from numbers or frame names, and pass it to store. _animations holds the order and
 * _animationIndex the place of each name in it, so the two must change together. Callbacks run
 * from play and set_frameIndex may drop the sprite, which is why those methods hold the controller
 * and test _sprite again.
 */
#include "nexus/animation/NxAnimationController.h"

#include "nexus/NxSprite.h"
#include "nexus/graphics/frames/NxFramesCollection.h"
#include "nexus/util/NxTypeUtil.h"
#include "runtime/Numbers.h"

namespace {

// A text shorter than the prefix compares unequal, and an empty prefix matches any text.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The size test must come first: the subtraction is unsigned and would wrap for a text shorter
// than the postfix.
bool endsWith(const std::string& text, const std::string& postfix) {
    return text.size() >= postfix.size() &&
           text.compare(text.size() - postfix.size(), postfix.size(), postfix) == 0;
}

} // namespace

void NxAnimationController::construct(NxSprite* sprite) {
    _sprite = sprite;
    frameIndex = -1;
}

// Animations point back to their controller and can outlive it through references held elsewhere,
// so the pointer is cleared. The parent is compared first because a prerotated animation may
// belong to another controller.
NxAnimationController::~NxAnimationController() {
    for (auto& entry : _animations)
        if (entry.second && entry.second->parent == this) entry.second->parent = nullptr;
    // The current animation may have been replaced under its name and so be missing from the list
    // above.
    if (_curAnim && _curAnim->parent == this) _curAnim->parent = nullptr;
    if (_prerotated && _prerotated->parent == this) _prerotated->parent = nullptr;
}

// ---- per step ----

void NxAnimationController::updatePrerotated() {
    // The local reference keeps the animation alive through set_angle even if _prerotated is
    // cleared meanwhile. Both it and the sprite must exist when this is called.
    Ref<NxPrerotatedAnimation> prerotated = _prerotated;
    prerotated->set_angle(_sprite->angle);
}

// ---- copying and clearing ----

NxAnimationController* NxAnimationController::copyFrom(const Ref<NxAnimationController>& controller) {
    // Copying from itself would first clear what it copies.
    if (!controller || controller.get() == this) return this;
    // Keeps the source alive while this controller's own animations are destroyed.
    Ref<NxAnimationController> other = controller;
    destroyAnimations();
    // Going through add drops the indices this sprite has no frames for. An array that loses
    // nothing is shared with the source, not copied.
    for (const auto& [key, anim] : other->_animations)
        if (anim->name)
            add(*anim->name, anim->frames, anim->frameRate, anim->looped, anim->flipX, anim->flipY);
    if (other->_prerotated) createPrerotated();
    if (other->_curAnim && other->_curAnim->name) play(other->_curAnim->name);
    // Comes after play, which sets the animation's starting frame: a source stopped on frame 7 of
    // an animation beginning at 4 is copied showing 7.
    set_frameIndex(other->frameIndex);
    return this;
}

// A prerotated animation takes the place of the named ones, so they are destroyed even if a
// missing sprite then ends the call. The controller given becomes the new animation's parent and
// supplies the baked angle, while the current angle is this sprite's.
void NxAnimationController::createPrerotated(NxAnimationController* controller) {
    destroyAnimations();
    if (!controller) controller = this;
    if (!controller->_sprite || !_sprite) return;
    _prerotated = make<NxPrerotatedAnimation>(controller, controller->_sprite->bakedRotationAngle);
    _prerotated->set_angle(_sprite->angle);
}

void NxAnimationController::destroyAnimations() {
    clearAnimations();
    clearPrerotated();
}

// With _sprite null, later calls of set_frameIndex and of the name-based add methods return
// without effect.
void NxAnimationController::destroy() {
    clearAnimations();
    clearPrerotated();
    _animationIndex.clear();
    callback = nullptr;
    _sprite = nullptr;
}

void NxAnimationController::clearPrerotated() {
    if (_prerotated) _prerotated->destroy();
    _prerotated = nullptr;
}

void NxAnimationController::clearAnimations() {
    // The list is moved out first, so that the controller is already empty and consistent while
    // the animations are destroyed. A moved-from container has no guaranteed content, hence the
    // explicit clear. A current animation that was replaced in the list is released but not
    // destroyed.
    auto animations = std::move(_animations);
    _animations.clear();
    _animationIndex.clear();
    _curAnim = nullptr;
    for (auto& [key, anim] : animations)
        if (anim) anim->destroy();
}

// ---- adding ----

void NxAnimationController::add(const std::string& name, const ArrayRef<Int>& frames, Float frameRate,
                                Bool looped, Bool flipX, Bool flipY) {
    // Keeps the indices below the sprite's frame count: with 8 frames, {6, 7, 8, 9} becomes {6,
    // 7}. If none is left nothing is stored, and an earlier animation of that name stays.
    if (!frames) return;
    const Int numFrames = _sprite ? _sprite->numFrames : 0;
    ArrayRef<Int> kept = frames;
    // Runs from the back so that an erase does not shift entries still to be visited.
    for (size_t i = kept->size(); i-- > 0;) {
        if ((*kept)[i] < numFrames) continue;
        if (kept == frames) kept = rt::newArray(*frames); // the caller's array stays as it was
        kept->erase(kept->begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (kept->empty()) return;
    store(name, kept, frameRate, looped, flipX, flipY);
}

void NxAnimationController::addByIndices(const std::string& name, const std::string& prefix,
                                         const ArrayRef<Int>& indices, const std::string& postfix,
                                         Int frameRate, Bool looped, Bool flipX, Bool flipY) {
    if (!_sprite || !_sprite->frames || !indices) return;
    auto result = rt::newArray<Int>();
    // Positions come out in the order of the indices given, and an empty result leaves any
    // animation of that name as it was.
    byIndicesHelper(*result, prefix, *indices, postfix);
    if (result->empty()) return;
    store(name, result, frameRate, looped, flipX, flipY);
}

// Finds the first frame whose name is prefix, number, postfix. For "walk", 7 and ".png", the name
// "walk0007.png" is cut from 4 to 12 - 4 = 8, leaving "0007". Comparing numbers rather than text
// makes the padding irrelevant. Returns -1 when nothing matches.
Int NxAnimationController::findSpriteFrame(const std::string& prefix, Int index, const std::string& postfix) {
    const Int count = frameCount();
    for (Int i = 0; i < count; ++i) {
        const auto& frame = (*_sprite->frames->frames)[static_cast<size_t>(i)];
        if (!frame || !frame->name) continue;
        const std::string& n = *frame->name;
        if (!startsWith(n, prefix) || !endsWith(n, postfix)) continue;
        const auto number = rt::parseInt(
            rt::substring(n, static_cast<Int>(prefix.size()), static_cast<Int>(n.size() - postfix.size())));
        if (number && *number == index) return i;
    }
    return -1;
}

void NxAnimationController::addByPrefix(const std::string& name, const std::string& prefix, Int frameRate,
                                        Bool looped, Bool flipX, Bool flipY) {
    if (!_sprite || !_sprite->frames) return;
    std::vector<Ref<NxFrame>> found;
    // Collects the matches in collection order; byPrefixHelper then puts them in playing order.
    findByPrefix(found, prefix);
    if (found.empty()) return;
    auto result = rt::newArray<Int>();
    byPrefixHelper(*result, found, prefix);
    if (result->empty()) return;
    store(name, result, frameRate, looped, flipX, flipY);
}

// Extends an existing animation without restarting it or touching its current frame; an unknown
// name or no match changes nothing.
void NxAnimationController::appendByPrefix(const std::string& animName, const std::string& prefix) {
    Ref<NxAnimation> anim = getByName(animName);
    if (!anim || !_sprite || !_sprite->frames) return;
    std::vector<Ref<NxFrame>> found;
    findByPrefix(found, prefix);
    if (found.empty()) return;
    // An array held elsewhere too (the source of a copyFrom, or the caller of add) is copied
    // first: appending in place would change the other holder's animation.
    if (!anim->frames)
        anim->frames = rt::newArray<Int>();
    else if (anim->frames.use_count() > 1)
        anim->frames = rt::newArray(*anim->frames);
    byPrefixHelper(*anim->frames, found, prefix);
}

void NxAnimationController::byIndicesHelper(std::vector<Int>& result, const std::string& prefix,
                                            const std::vector<Int>& indices, const std::string& postfix) {
    // A number without a frame is skipped, so the animation may be shorter than the list. Repeated
    // numbers stay repeated.
    for (Int index : indices) {
        const Int position = findSpriteFrame(prefix, index, postfix);
        if (position != -1) result.push_back(position);
    }
}

void NxAnimationController::byPrefixHelper(std::vector<Int>& result, std::vector<Ref<NxFrame>>& prefixFrames,
                                           const std::string& prefix) {
    if (prefixFrames.empty()) return;
    // The extension of the first name ("walk0001.png") is taken to be every name's.
    size_t postfixLength = 0;
    if (const auto& first = prefixFrames.front()->name) {
        // The search starts behind the prefix, so a dot inside the prefix is not taken for the
        // extension. In "walk0001.png" with prefix "walk" the dot is at 8 and the extension is 12
        // - 8 = 4 long.
        const size_t dot = first->find('.', prefix.size());
        if (dot != std::string::npos) postfixLength = first->size() - dot;
    }
    // The two lengths tell the sort how much of each name to leave out at either end.
    NxFrame::sort(prefixFrames, static_cast<Int>(prefix.size()), static_cast<Int>(postfixLength));
    // Not checked for null: callers get here only after findByPrefix has found frames in this very
    // list.
    const auto& all = *_sprite->frames->frames;
    for (const auto& frame : prefixFrames) {
        // An animation stores positions, not frames, so each frame is looked up by identity; two
        // frames with equal names stay distinct.
        Int position = -1;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == frame) {
                position = static_cast<Int>(i);
                break;
            }
        }
        result.push_back(position);
    }
}

void NxAnimationController::findByPrefix(std::vector<Ref<NxFrame>>& result, const std::string& prefix) {
    if (!_sprite || !_sprite->frames || !_sprite->frames->frames) return;
    // Empty slots and unnamed frames are passed over, and matches are appended to what result
    // already holds.
    for (const auto& frame : *_sprite->frames->frames)
        if (frame && frame->name && startsWith(*frame->name, prefix)) result.push_back(frame);
}

// ---- playing ----

void NxAnimationController::play(const std::optional<std::string>& animName, Bool force, Bool reversed,
                                 Int frame) {
    // No name means stop and select nothing; the sprite keeps the frame it shows.
    if (!animName) {
        if (_curAnim) _curAnim->stop();
        _curAnim = nullptr;
        return;
    }
    Ref<NxAnimation> anim = getByName(*animName);
    // An unknown name leaves the current animation running.
    if (!anim) return;
    Ref<NxAnimationController> self = selfAs<NxAnimationController>(); // callbacks may drop the sprite
    // The flags stay false when nothing was current or the same name is played again, so a flipped
    // animation then marks the sprite dirty each time.
    Bool oldFlipX = false, oldFlipY = false;
    if (_curAnim && _curAnim->name != animName) {
        oldFlipX = _curAnim->flipX;
        oldFlipY = _curAnim->flipY;
        // Stopping marks the old animation finished, so a later play of it starts afresh instead
        // of resuming.
        _curAnim->stop();
    }
    // Set before the animation plays, because callbacks run during play report the name and frame
    // of _curAnim.
    _curAnim = anim;
    anim->play(force, reversed, frame);
    // The sprite is tested again because a callback during play may have destroyed it.
    if ((anim->flipX != oldFlipX || anim->flipY != oldFlipY) && _sprite) _sprite->dirty = true;
}

std::optional<std::string> NxAnimationController::get_name() const {
    return _curAnim ? _curAnim->name : std::nullopt;
}

// Plays without force, so assigning the name of the running animation does not restart it. The
// name given is returned even if no such animation exists.
std::optional<std::string> NxAnimationController::set_name(const std::optional<std::string>& animName) {
    play(animName);
    return animName;
}

// With nothing selected this is true, so code waiting for the end does not wait for ever.
Bool NxAnimationController::get_finished() const {
    return _curAnim ? _curAnim->finished : true;
}

// ---- frame index ----

Int NxAnimationController::set_frameIndex(Int index) {
    // Also keeps the remainder below from dividing by zero; the old index is returned unchanged.
    if (!_sprite || !_sprite->frames || _sprite->numFrames <= 0) return frameIndex;
    // The callback, or a subclass's frame setter, may drop the sprite and with it this
    // controller, which then holds itself; a plain sprite's frame setter runs no callback.
    Ref<NxAnimationController> self;
    if (callback || !NxTypeUtil::isExactly<NxSprite>(_sprite)) self = selfAs<NxAnimationController>();
    // Wraps large indices, so 10 with 8 frames becomes 2. The remainder keeps its sign: -1 stays
    // -1 and sets a null frame, as does an index past a list shorter than numFrames.
    index %= _sprite->numFrames;
    const auto& list = _sprite->frames->frames;
    _sprite->set_frame(index >= 0 && list && static_cast<size_t>(index) < list->size()
                           ? (*list)[static_cast<size_t>(index)]
                           : nullptr);
    // Stored before the callback, which can then read the new index.
    frameIndex = index;
    if (callback) {
        FrameCallback call = callback; // it may replace itself
        call(_curAnim ? _curAnim->name : std::nullopt, _curAnim ? _curAnim->curFrame : index, index);
    }
    // The field is returned, not the local, because the callback may have set another frame.
    return frameIndex;
}

Ref<NxAnimation> NxAnimationController::getByName(const std::string& name) const {
    auto it = _animationIndex.find(name);
    return it == _animationIndex.end() ? nullptr : _animations[it->second].second;
}

// Names come in the order they were first added; replacing an animation does not move its name.
std::vector<std::string> NxAnimationController::getNameList() const {
    std::vector<std::string> names;
    names.reserve(_animations.size());
    for (const auto& entry : _animations)
        names.push_back(entry.first);
    return names;
}

void NxAnimationController::store(const std::string& name, ArrayRef<Int> frames, Float frameRate, Bool looped,
                                  Bool flipX, Bool flipY) {
    auto anim = make<NxAnimation>(this, name, std::move(frames), frameRate, looped, flipX, flipY);
    // A replaced animation keeps its place in the order; it is not destroyed, and stays
    // current until the next play if it was.
    auto it = _animationIndex.find(name);
    if (it != _animationIndex.end()) {
        _animations[it->second].second = anim;
        return;
    }
    if (_animations.empty()) { // a sprite's animations come in a dozen or so: grow once
        _animations.reserve(16);
        _animationIndex.reserve(16);
    }
    // The size before the append is the position the new entry takes, so this line must come
    // before the next.
    _animationIndex.emplace(name, _animations.size());
    _animations.emplace_back(name, anim);
}

// The smaller of the sprite's count and the list's real size, so that findSpriteFrame can index
// the list without a check of its own.
Int NxAnimationController::frameCount() const {
    if (!_sprite || !_sprite->frames || !_sprite->frames->frames || _sprite->numFrames <= 0) return 0;
    return std::min(_sprite->numFrames, static_cast<Int>(_sprite->frames->frames->size()));
}

// Writing frameIndex or name by name goes through the setters and so changes the sprite, while
// finished has no setter. The default rate is 30.0 for add, which takes a Float, and 30 for the
// variants that take an Int.
RT_REFLECT(NxAnimationController, "nexus.animation.NxAnimationController", rt::Object) {
    r.property("frameIndex", &NxAnimationController::frameIndex, &NxAnimationController::set_frameIndex);
    r.field("_curAnim", &NxAnimationController::_curAnim);
    r.field("_prerotated", &NxAnimationController::_prerotated);
    r.computed("name", &NxAnimationController::get_name, &NxAnimationController::set_name);
    r.computed("finished", &NxAnimationController::get_finished, nullptr);
    r.method("update", &NxAnimationController::update);
    r.method("copyFrom", &NxAnimationController::copyFrom);
    r.method("createPrerotated", &NxAnimationController::createPrerotated, rt::defaults(nullptr));
    r.method("destroyAnimations", &NxAnimationController::destroyAnimations);
    r.method("destroy", &NxAnimationController::destroy);
    r.method("clearPrerotated", &NxAnimationController::clearPrerotated);
    r.method("clearAnimations", &NxAnimationController::clearAnimations);
    r.method("add", &NxAnimationController::add, rt::defaults(30.0, true, false, false));
    r.method("addByIndices", &NxAnimationController::addByIndices, rt::defaults(30, true, false, false));
    r.method("findSpriteFrame", &NxAnimationController::findSpriteFrame);
    r.method("addByPrefix", &NxAnimationController::addByPrefix, rt::defaults(30, true, false, false));
    r.method("appendByPrefix", &NxAnimationController::appendByPrefix);
    r.method("play", &NxAnimationController::play, rt::defaults(false, false, 0));
    r.method("set_frameIndex", &NxAnimationController::set_frameIndex);
    r.method("get_name", &NxAnimationController::get_name);
    r.method("set_name", &NxAnimationController::set_name);
    r.method("get_finished", &NxAnimationController::get_finished);
}
