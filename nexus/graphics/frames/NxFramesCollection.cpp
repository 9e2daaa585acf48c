/*
 * Builds and keeps the list of frames cut from one graphic. Both add methods make a frame, fill in
 * its sizes, clamp its rectangle with checkFrame and hand it to pushFrame, which files it in the
 * list and, when it has a name, in the hash. Sizes and rectangle must be set before pushFrame,
 * since the frame's transforms are computed there from them. After destroy there is no list, and a
 * pushed frame is returned without being kept.
 */
#include "nexus/graphics/frames/NxFramesCollection.h"

#include <algorithm>
#include <cmath>

#include "nexus/graphics/NxGraphic.h"
#include "nexus/util/NxDestroyUtil.h"

void NxFramesCollection::construct(NxGraphic* parent_, std::optional<NxFrameCollectionType> type_,
                                   NxPoint* border_) {
    parent = parent_;
    type = std::move(type_);
    border = border_ ? border_ : NxPoint::get(0, 0);
    frames = rt::newArray<Ref<NxFrame>>();
    framesHash = std::make_shared<FrameMap>();
    if (parent) parent->addFrameCollection(selfAs<NxFramesCollection>());
}

void NxFramesCollection::destroy() {
    frames = NxDestroyUtil::destroyArray(frames);
    border = NxDestroyUtil::put(border);
    framesHash = nullptr;
    parent = nullptr;
    type = std::nullopt;
}

Ref<NxFrame> NxFramesCollection::addSpriteSheetFrame(NxRect* region) {
    if (!region) return nullptr;
    Ref<NxFrame> frame = make<NxFrame>(parent);
    frame->set_frame(checkFrame(region));
    // Read after checkFrame has clamped region in place: a region 32 wide at x 240 of a graphic
    // 256 wide gets a source width of 16.
    frame->sourceSize->set(region->width, region->height);
    frame->offset->set(0, 0);
    return pushFrame(frame);
}

Ref<NxFrame> NxFramesCollection::addAtlasFrame(NxRect* rect, NxPoint* sourceSize, NxPoint* offset,
                                               std::optional<std::string> name, Int angle, Bool flipX,
                                               Bool flipY) {
    if (!rect || !sourceSize || !offset) return nullptr;
    if (name && framesHash)
        if (auto it = framesHash->find(*name); it != framesHash->end()) return it->second;
    Ref<NxFrame> frame = make<NxFrame>(parent, angle, flipX, flipY);
    frame->name = std::move(name);
    // The numbers are copied out here because both points go back to their pool below.
    frame->sourceSize->set(sourceSize->x, sourceSize->y);
    frame->offset->set(offset->x, offset->y);
    frame->set_frame(checkFrame(rect, frame->name));
    NxDestroyUtil::put(sourceSize);
    NxDestroyUtil::put(offset);
    return pushFrame(frame);
}

// Clamps the two edges separately and takes the size from their difference: on a graphic 100 wide,
// x -10 with width 30 becomes x 0 with width 20. A rectangle wholly to the right, say at x 120,
// ends at x 100 with width 0. Without a parent both limits are 0.
NxRect* NxFramesCollection::checkFrame(NxRect* frame, const std::optional<std::string>&) {
    const Float w = parent ? parent->width : 0;
    const Float h = parent ? parent->height : 0;
    // fmax/fmin: a NaN side stays NaN, as a plain comparison would leave it
    auto bound = [](Float value, Float high) {
        Float v = std::isnan(value) ? value : std::max(value, 0.0);
        return std::isnan(v) ? v : std::min(v, high);
    };
    const Float left = bound(frame->x, w);
    const Float right = bound(frame->x + frame->width, w);
    const Float top = bound(frame->y, h);
    const Float bottom = bound(frame->y + frame->height, h);
    frame->x = left;
    frame->y = top;
    frame->width = right - left;
    frame->height = bottom - top;
    return frame;
}

Ref<NxFrame> NxFramesCollection::pushFrame(const Ref<NxFrame>& frame) {
    // The first frame under a name wins: a later one is dropped and the earlier one returned.
    if (frame->name && framesHash)
        if (auto it = framesHash->find(*frame->name); it != framesHash->end()) return it->second;
    if (!frames) return frame; // destroyed
    frames->push_back(frame);
    frame->cacheFrameMatrix();
    if (frame->name && framesHash) framesHash->emplace(*frame->name, frame);
    return frame;
}

// A NaN on either side gives false, so it matches nothing.
bool NxFramesCollection::near(Float a, Float b) {
    return std::abs(a - b) <= 0.0000001;
}

RT_REFLECT(NxFramesCollection, "nexus.graphics.frames.NxFramesCollection", rt::Object) {
    r.field("frames", &NxFramesCollection::frames);
    r.field("parent", &NxFramesCollection::parent);
    r.field("border", &NxFramesCollection::border);
    r.method("destroy", &NxFramesCollection::destroy);
    r.method("addSpriteSheetFrame", &NxFramesCollection::addSpriteSheetFrame);
    r.method("addAtlasFrame", &NxFramesCollection::addAtlasFrame, rt::defaults(nullptr, 0, false, false));
    r.method("checkFrame", &NxFramesCollection::checkFrame, rt::defaults(nullptr));
    r.method("pushFrame", &NxFramesCollection::pushFrame);
}
