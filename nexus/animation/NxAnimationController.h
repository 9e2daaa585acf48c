#pragma once
// A sprite's frame animations: the named ones in insertion order (that order is the order of
// copyFrom and clearAnimations), the current one, and the prerotated animation of a sprite
// with pre-rendered rotations. It turns the current animation's frame into the sprite's
// frame and reports every frame change through `callback`.
//
// Frame-index arrays are shared by reference: add keeps the caller's array unless it must
// drop entries, and copyFrom shares its source's arrays. appendByPrefix copies an array that
// another animation still holds before appending, so a copy never changes its source.
//
// Sections: per step, copying and clearing, adding, playing, frame index.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nexus/animation/NxAnimation.h"
#include "nexus/animation/NxPrerotatedAnimation.h"
#include "nexus/graphics/frames/NxFrame.h"

class NxSprite;

class NxAnimationController : public rt::Object, public INxDestroyable {
    RT_CLASS(NxAnimationController)

    // (animation name or null, frame number, frame index)
    using FrameCallback = std::function<void(const std::optional<std::string>&, Int, Int)>;
    using FinishCallback = std::function<void(const std::optional<std::string>&)>;

    Int frameIndex = -1;
    FrameCallback callback;
    FinishCallback finishCallback;
    NxSprite* _sprite = nullptr; // the owner
    Ref<NxAnimation> _curAnim;
    Ref<NxPrerotatedAnimation> _prerotated;

    void construct(NxSprite* sprite);
    // An animation kept alive past its controller (it holds itself while its callbacks run)
    // must not reach back into it.
    ~NxAnimationController() override;

    // Inline, as every sprite runs it every step. The animation holds itself while its
    // callbacks run (they may clear the animations), and nothing here is touched after it
    // returns.
    void update(Float elapsed) {
        if (_curAnim)
            _curAnim->update(elapsed);
        else if (_prerotated && _sprite)
            updatePrerotated();
    }
    NxAnimationController* copyFrom(const Ref<NxAnimationController>& controller);
    void createPrerotated(NxAnimationController* controller = nullptr);
    void destroyAnimations();
    void destroy() override;
    void clearPrerotated();
    void clearAnimations();

    void add(const std::string& name, const ArrayRef<Int>& frames, Float frameRate = 30, Bool looped = true,
             Bool flipX = false, Bool flipY = false);
    void addByIndices(const std::string& name, const std::string& prefix, const ArrayRef<Int>& indices,
                      const std::string& postfix, Int frameRate = 30, Bool looped = true, Bool flipX = false,
                      Bool flipY = false);
    Int findSpriteFrame(const std::string& prefix, Int index, const std::string& postfix);
    void addByPrefix(const std::string& name, const std::string& prefix, Int frameRate = 30,
                     Bool looped = true, Bool flipX = false, Bool flipY = false);
    void appendByPrefix(const std::string& animName, const std::string& prefix);
    // A null name stops the current animation; a name that is not stored changes nothing.
    void play(const std::optional<std::string>& animName, Bool force = false, Bool reversed = false,
              Int frame = 0);
    void byIndicesHelper(std::vector<Int>& result, const std::string& prefix, const std::vector<Int>& indices,
                         const std::string& postfix);
    void byPrefixHelper(std::vector<Int>& result, std::vector<Ref<NxFrame>>& prefixFrames,
                        const std::string& prefix);
    void findByPrefix(std::vector<Ref<NxFrame>>& result, const std::string& prefix);

    // A negative index shows no frame.
    Int set_frameIndex(Int index);
    std::optional<std::string> get_name() const;
    std::optional<std::string> set_name(const std::optional<std::string>& animName);
    Bool get_finished() const;

    // The named animations.
    Ref<NxAnimation> getByName(const std::string& name) const;
    std::vector<std::string> getNameList() const;

private:
    void updatePrerotated();

    std::vector<std::pair<std::string, Ref<NxAnimation>>> _animations;
    std::unordered_map<std::string, size_t> _animationIndex;

    void store(const std::string& name, ArrayRef<Int> frames, Float frameRate, Bool looped, Bool flipX,
               Bool flipY);
    Int frameCount() const;
};
