/*
 * Gives out a collection holding one frame for a whole graphic or a rectangle of it. fromRectangle
 * turns its source into a graphic and passes it to fromGraphic, which asks findFrame for a
 * matching collection and builds one only on a miss. The search sees a collection because
 * construct registers it with the graphic under the IMAGE tag.
 */
#include "nexus/graphics/frames/NxImageFrame.h"

#include "nexus/NxG.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"

void NxImageFrame::construct(NxGraphic* parent_, NxPoint* border_) {
    NxFramesCollection::construct(parent_, NxFrameCollectionType::IMAGE, border_);
}

void NxImageFrame::destroy() {
    NxFramesCollection::destroy();
}

Ref<NxFrame> NxImageFrame::get_frame() const {
    // Null both before a frame is added and after destroy.
    return frames && !frames->empty() ? frames->front() : nullptr;
}

Ref<NxImageFrame> NxImageFrame::findFrame(const Ref<NxGraphic>& graphic, NxRect* region, NxPoint* border) {
    if (!graphic || !region) return nullptr;
    // A missing border counts as 0, 0, the same value construct stores when it is given none, so
    // the two match.
    const Float bx = border ? border->x : 0, by = border ? border->y : 0;
    NxGraphic::CollectionList list = graphic->collectionsOf(NxFrameCollectionType::IMAGE);
    for (const Ref<NxFramesCollection>& collection : *list) {
        auto image = std::dynamic_pointer_cast<NxImageFrame>(collection);
        Ref<NxFrame> frame = image ? image->get_frame() : nullptr;
        if (!frame || !frame->frame || frame->type == NxFrame::EMPTY || !image->border) continue;
        const NxRect& r = *frame->frame;
        if (near(r.x, region->x) && near(r.y, region->y) && near(r.width, region->width) &&
            near(r.height, region->height) && near(image->border->x, bx) && near(image->border->y, by))
            return image;
    }
    return nullptr;
}

Ref<NxImageFrame> NxImageFrame::fromGraphic(const Ref<NxGraphic>& graphic, NxRect* region) {
    if (!graphic) return nullptr;
    // Without a region, a temporary rectangle of the full size serves the search and goes back to
    // its pool whether or not something is found. A region from the caller is not put back here.
    NxRect* searched = region ? region : NxRect::get(0, 0, graphic->width, graphic->height);
    Ref<NxImageFrame> found = findFrame(graphic, searched);
    if (!region) searched->put();
    if (found) return found;
    Ref<NxImageFrame> collection = make<NxImageFrame>(graphic.get());
    if (!region) {
        // The new frame keeps its rectangle, so it needs one of its own.
        region = NxRect::get(0, 0, graphic->width, graphic->height);
    } else {
        // A zero size means up to the graphic's edge: x 40 on a graphic 100 wide gives width 60.
        if (region->width == 0) region->width = graphic->width - region->x;
        if (region->height == 0) region->height = graphic->height - region->y;
    }
    collection->addSpriteSheetFrame(region);
    return collection;
}

Ref<NxImageFrame> NxImageFrame::fromRectangle(const rt::Dynamic& source, NxRect* region) {
    return fromGraphic(NxG::bitmap->add(source, false, std::nullopt), region);
}

RT_REFLECT(NxImageFrame, "nexus.graphics.frames.NxImageFrame", NxFramesCollection) {
    r.computed("frame", &NxImageFrame::get_frame, nullptr);
    r.method("destroy", &NxImageFrame::destroy);
    r.method("get_frame", &NxImageFrame::get_frame);
}
