#pragma once
// The single-frame collection of a whole image or of one rectangle of it.

#include "nexus/graphics/frames/NxFramesCollection.h"
#include "runtime/Dynamic.h"

class NxImageFrame : public NxFramesCollection {
    RT_CLASS(NxImageFrame)

    void construct(NxGraphic* parent, NxPoint* border = nullptr);

    void destroy() override;
    // The one frame, or null.
    Ref<NxFrame> get_frame() const;

    // The graphic's image collection of that region (the whole image when null), reused or
    // new. A new collection takes over the region it is given; a found one leaves it to the caller.
    static Ref<NxImageFrame> fromGraphic(const Ref<NxGraphic>& graphic, NxRect* region = nullptr);
    // source: whatever the graphics cache's add accepts.
    static Ref<NxImageFrame> fromRectangle(const rt::Dynamic& source, NxRect* region = nullptr);
    static Ref<NxImageFrame> findFrame(const Ref<NxGraphic>& graphic, NxRect* region,
                                       NxPoint* border = nullptr);
};
