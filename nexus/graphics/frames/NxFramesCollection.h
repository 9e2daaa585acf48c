#pragma once
// The ordered, optionally named frames cut from one graphic. A collection registers itself
// with its graphic under its type at construction, so that the finders of each kind can hand
// it out again; the graphic destroys it with itself.

#include <optional>
#include <string>
#include <unordered_map>

#include "nexus/graphics/frames/NxFrame.h"
#include "nexus/graphics/frames/NxFrameCollectionType.h"

class NxFramesCollection : public rt::Object, public INxDestroyable {
    RT_CLASS(NxFramesCollection)

    using FrameMap = std::unordered_map<std::string, Ref<NxFrame>>;

    ArrayRef<Ref<NxFrame>> frames;
    std::shared_ptr<FrameMap> framesHash; // named frames only
    NxGraphic* parent = nullptr;
    std::optional<NxFrameCollectionType> type; // null: not registered with the graphic
    NxPoint* border = nullptr;                 // owned, pooled

    void construct(NxGraphic* parent, std::optional<NxFrameCollectionType> type = std::nullopt,
                   NxPoint* border = nullptr);

    void destroy() override;

    // The collection takes over region, clamped to the graphic, as the new frame's rectangle.
    Ref<NxFrame> addSpriteSheetFrame(NxRect* region);
    // A name already present returns that frame and leaves the three objects to the caller;
    // otherwise the collection takes them over (sourceSize and offset go back to their pool).
    Ref<NxFrame> addAtlasFrame(NxRect* frame, NxPoint* sourceSize, NxPoint* offset,
                               std::optional<std::string> name = std::nullopt, Int angle = 0,
                               Bool flipX = false, Bool flipY = false);
    // Clamps frame into the graphic, in place.
    NxRect* checkFrame(NxRect* frame, const std::optional<std::string>& name = std::nullopt);
    Ref<NxFrame> pushFrame(const Ref<NxFrame>& frame);

    // Equal within 1e-7, as the finders compare.
    static bool near(Float a, Float b);
};
