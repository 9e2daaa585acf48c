#pragma once
// A row of fading copies behind a target sprite. Every `delay` updates the trail records the
// target's position and, as enabled, its angle, scale, animation frame, flips and current
// animation; it keeps the newest records up to its length and lays them out over the copies,
// newest on the first copy. The copies are the members of the trail's sprite group, each
// fainter than the one before, and show the target's own frames unless a graphic is given.

#include <vector>

#include "nexus/animation/NxAnimation.h"
#include "nexus/group/NxTypedSpriteGroup.h"

class NxTrail : public NxSpriteGroup {
    RT_CLASS(NxTrail)

    Ref<NxSprite> target;
    Int delay = 3; // updates between two records; 0 and 1 record on every update
    Bool rotationsEnabled = true;
    Bool scalesEnabled = true;
    Bool framesEnabled = true; // only while the copies show the target's frames
    Int _counter = 0;
    Int _trailLength = 0;
    rt::Dynamic _graphic; // null: the copies show the target's frames
    Float _transp = 1;
    Float _difference = 0;
    // Histories, newest first, at most _trailLength long. The points are the trail's own,
    // taken from the pool; the oldest is reused for the newest record once the trail is full.
    std::vector<NxPoint*> _recentPositions;
    std::vector<Float> _recentAngles;
    std::vector<NxPoint*> _recentScales;
    std::vector<Int> _recentFrames;
    std::vector<Bool> _recentFlipX;
    std::vector<Bool> _recentFlipY;
    std::vector<Ref<NxAnimation>> _recentAnimations; // the target's; a copy shows its own of that name
    NxPoint* _spriteOrigin = nullptr;                // pooled

    void construct(const Ref<NxSprite>& target, const rt::Dynamic& graphic = {}, Int length = 10,
                   Int delay = 3, Float alpha = 0.4, Float diff = 0.05);

    void destroy() override;
    void update(Float elapsed) override;

    // Appends further copies, each fainter than the last; a copy that ends at alpha 0 is killed.
    void increaseLength(Int amount);

    template <class T> void cacheValue(std::vector<T>& array, T value) {
        array.insert(array.begin(), std::move(value));
        while (array.size() > static_cast<size_t>(std::max<Int>(_trailLength, 0)))
            array.pop_back();
    }

private:
    void record();
    // The oldest point of a full history, or a fresh one, set and put in front.
    void recordPoint(std::vector<NxPoint*>& history, Float px, Float py);
    void layOut();
};
