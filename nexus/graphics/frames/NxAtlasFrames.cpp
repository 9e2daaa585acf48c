/*
 * Turns atlas descriptions into named frames over one cached graphic. Both public readers go
 * through read, which gets the graphic from the cache, returns the atlas already attached to it if
 * there is one, and otherwise resolves the description to text for the XML or the packer parser.
 * Each parser checks a frame's size, takes its rectangle and points from the pools and passes them
 * to addAtlasFrame, putting them back when the returned frame does not hold them. An exception
 * while parsing detaches and destroys the new atlas before it travels on.
 */
#include "nexus/graphics/frames/NxAtlasFrames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Error.h"
#include "runtime/Error.h"
#include "runtime/Xml.h"

namespace {

// The parts are views into text, so the string behind them must outlive them. Empty parts are
// kept: "a==b" split at '=' gives "a", "" and "b", and an empty text gives one empty part, so a
// caller can count on parts[0].
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// An id the asset store refuses (one leaving the asset tree) names no asset either, so the
// description is taken as the atlas text.
bool isAsset(const std::string& id) {
    try {
        return display::Assets::exists(id);
    } catch (const display::Error&) {
        return false;
    }
}

// The returned reference points into slot, so it holds only until the next call with the same
// slot; a value needed longer has to be copied first.
const std::string& required(const rt::XmlNode& node, const char* attribute,
                            std::optional<std::string>& slot) {
    slot = node.get(attribute);
    if (!slot) throw rt::Error(node.name() + " is missing attribute " + attribute);
    return *slot;
}

Float parseFloatOrNaN(const std::string& text) {
    return rt::parseFloat(text).value_or(std::numeric_limits<Float>::quiet_NaN());
}

Int parseIntOrZero(std::string_view text) {
    return rt::parseInt(text).value_or(0);
}

// The untrimmed size of a frame is what effects and stamps allocate, so it is bounded as it is
// read: on each side, twice the image's larger side (a rotated frame turns its sides) plus the
// trim the frame's offset gives (a trimmed frame may have lost as much at its far edge as at its
// near one), and never past what a bitmap can be. A blank frame trimmed down to a pixel keeps its
// neighbours' size whatever its image, so every side may reach kBlankFrameSide. A NaN size is
// refused with the rest.
constexpr Float kBlankFrameSide = 2048;

void checkSourceSize(const NxGraphic* image, const std::string& name, Float width, Float height,
                     Float offsetX, Float offsetY) {
    const Float imageSide = image ? std::max(image->width, image->height) : 0;
    // For a 3000x1000 image and an offset of 50 the limit is 2 * 3000 + 2 * 50 = 6100; for a
    // 500x400 image without offset, 1000 is raised to 2048. MAX_SIZE caps both.
    auto allowed = [imageSide](Float offset) {
        const Float trim = std::isnan(offset) ? 0 : std::abs(offset);
        return std::min(std::max(2 * imageSide + 2 * trim, kBlankFrameSide),
                        static_cast<Float>(display::BitmapData::MAX_SIZE));
    };
    // Asked this way round because a comparison with NaN is false: a NaN side falls through to the
    // throw, where a test for being too large would let it pass.
    if (width <= allowed(offsetX) && height <= allowed(offsetY)) return;
    throw rt::Error("Atlas frame \"" + name.substr(0, 100) + "\" is larger than its image allows: " +
                    rt::Dynamic(width).toString() + "x" + rt::Dynamic(height).toString());
}

} // namespace

void NxAtlasFrames::construct(NxGraphic* parent_, NxPoint* border_) {
    NxFramesCollection::construct(parent_, NxFrameCollectionType::ATLAS, border_);
}

Ref<NxAtlasFrames> NxAtlasFrames::findFrame(const Ref<NxGraphic>& graphic, NxPoint* borderSize) {
    if (!graphic) return nullptr;
    const Float bx = borderSize ? borderSize->x : 0, by = borderSize ? borderSize->y : 0;
    // The border's values are read before this, since a weak point may go back to the pool here
    // and be reused.
    NxPoint::putWeak(borderSize);
    NxGraphic::CollectionList list = graphic->collectionsOf(NxFrameCollectionType::ATLAS);
    for (const Ref<NxFramesCollection>& collection : *list) {
        auto atlas = std::dynamic_pointer_cast<NxAtlasFrames>(collection);
        if (atlas && atlas->border && near(atlas->border->x, bx) && near(atlas->border->y, by)) return atlas;
    }
    return nullptr;
}

Ref<NxAtlasFrames> NxAtlasFrames::fromSparrow(const rt::Dynamic& source,
                                              const std::optional<std::string>& description) {
    return read(source, description, Format::XML);
}

Ref<NxAtlasFrames> NxAtlasFrames::fromSpriteSheetPacker(const rt::Dynamic& source,
                                                        const std::optional<std::string>& description) {
    return read(source, description, Format::PACKER);
}

Ref<NxAtlasFrames> NxAtlasFrames::read(const rt::Dynamic& source,
                                       const std::optional<std::string>& description, Format format) {
    Ref<NxGraphic> graphic = NxG::bitmap->add(source, false, std::nullopt);
    if (!graphic) return nullptr;
    // This lookup comes before the description is considered, so a later call gets the first atlas
    // even if it names another description or the other format.
    if (Ref<NxAtlasFrames> cached = findFrame(graphic)) return cached;
    if (!description) return nullptr;
    Ref<NxAtlasFrames> atlas = make<NxAtlasFrames>(graphic.get());
    try {
        std::optional<std::string> text;
        if (isAsset(*description)) text = display::Assets::getText(*description);
        const std::string& atlasText = text ? *text : *description;
        if (format == Format::XML)
            atlas->readXml(atlasText, *description);
        else
            atlas->readPacker(atlasText);
    } catch (...) {
        // A half-read atlas must not be handed out later as if it had been read.
        NxGraphic::CollectionList list = graphic->collectionsOf(NxFrameCollectionType::ATLAS);
        // The local reference keeps the atlas alive once it has left the list, so destroy can
        // still run on it.
        list->erase(std::remove(list->begin(), list->end(), atlas), list->end());
        atlas->destroy();
        throw;
    }
    return atlas;
}

void NxAtlasFrames::readXml(const std::string& text, const std::string& description) {
    const rt::XmlNode document = rt::Xml::parse(text);
    const rt::XmlNode* root = document.firstElement();
    if (!root) {
        constexpr size_t shown = 100;
        throw rt::Error("Atlas description has no element: " + description.substr(0, shown) +
                        (description.size() > shown ? "..." : ""));
    }
    std::optional<std::string> slot;
    for (const rt::XmlNode& texture : root->children()) {
        if (texture.name() != "SubTexture") continue;
        std::string name = required(texture, "name", slot);
        // frameX alone decides whether a frame counts as trimmed; once it is there, the other
        // three frame attributes are required too.
        const bool trimmed = texture.has("frameX");
        const bool rotated = texture.get("rotated") == "true";
        const bool flipX = texture.get("flipX") == "true";
        const bool flipY = texture.get("flipY") == "true";
        const Float x = parseFloatOrNaN(required(texture, "x", slot));
        const Float y = parseFloatOrNaN(required(texture, "y", slot));
        const Float width = parseFloatOrNaN(required(texture, "width", slot));
        const Float height = parseFloatOrNaN(required(texture, "height", slot));
        Float sizeX = 0, sizeY = 0, sizeWidth = width, sizeHeight = height;
        if (trimmed) {
            sizeX = parseIntOrZero(required(texture, "frameX", slot));
            sizeY = parseIntOrZero(required(texture, "frameY", slot));
            sizeWidth = parseIntOrZero(required(texture, "frameWidth", slot));
            sizeHeight = parseIntOrZero(required(texture, "frameHeight", slot));
        }
        // Checked before the pools are asked for objects, so a refused frame leaves nothing to put
        // back. The sides of a rotated, untrimmed frame are not swapped yet, which changes
        // nothing: with zero offsets both have the same limit.
        checkSourceSize(parent, name, sizeWidth, sizeHeight, sizeX, sizeY);
        NxRect* rect = NxRect::get(x, y, width, height);
        // The trim is written as a negative position: frameX="-5" and frameY="-3" make the offset
        // (5, 3), the place of the region inside the untrimmed frame.
        NxPoint* offset = NxPoint::get(-sizeX, -sizeY);
        // A rotated region lies on its side in the image, so a 20x50 region without trim data
        // stands for a 50x20 frame. A trimmed frame's frameWidth and frameHeight are taken without
        // a swap.
        NxPoint* sourceSize =
            rotated && !trimmed ? NxPoint::get(sizeHeight, sizeWidth) : NxPoint::get(sizeWidth, sizeHeight);
        Ref<NxFrame> added =
            addAtlasFrame(rect, sourceSize, offset, std::move(name), rotated ? -90 : 0, flipX, flipY);
        if (!added || added->frame != rect) { // a repeated name: the objects are still ours
            rect->put();
            sourceSize->put();
            offset->put();
        }
    }
}

void NxAtlasFrames::readPacker(const std::string& text) {
    const std::string whole = rt::trim(text);
    for (std::string_view line : split(whole, '\n')) {
        std::vector<std::string_view> sides = split(line, '=');
        std::string name = rt::trim(sides[0]);
        const std::string numbers = sides.size() > 1 ? rt::trim(sides[1]) : std::string();
        std::vector<std::string_view> tokens = split(numbers, ' ');
        // Numbers missing from a line stay 0. The line "walk_0 = 10 20 30 40" gives the name
        // walk_0 and a 30x40 region at (10, 20).
        Int values[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < 4 && i < tokens.size(); ++i)
            values[i] = parseIntOrZero(tokens[i]);
        checkSourceSize(parent, name, values[2], values[3], 0, 0);
        NxRect* rect = NxRect::get(values[0], values[1], values[2], values[3]);
        NxPoint* sourceSize = NxPoint::get(values[2], values[3]);
        NxPoint* offset = NxPoint::get(0, 0);
        Ref<NxFrame> added = addAtlasFrame(rect, sourceSize, offset, std::move(name));
        // Comparing the pointers tells whether the returned frame took over this rectangle; if
        // not, all three objects go back to the pools.
        if (!added || added->frame != rect) {
            rect->put();
            sourceSize->put();
            offset->put();
        }
    }
}

RT_REFLECT(NxAtlasFrames, "nexus.graphics.frames.NxAtlasFrames", NxFramesCollection) {
    r.staticMethod("fromSparrow", &NxAtlasFrames::fromSparrow);
    r.staticMethod("fromSpriteSheetPacker", &NxAtlasFrames::fromSpriteSheetPacker);
}
