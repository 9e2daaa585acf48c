#pragma once
// The named frames of a texture atlas, read from an XML atlas (fromSparrow) or a packer
// text (fromSpriteSheetPacker). The collection stays attached to its graphic and both
// readers return it for that graphic without reading a description again.
//
// A reader that fails (malformed XML, a missing attribute, a description without any
// element) raises rt::Error and leaves no collection behind, so the next request for the
// image reads its description again and fails the same way.

#include <optional>
#include <string>

#include "nexus/graphics/frames/NxFramesCollection.h"
#include "runtime/Dynamic.h"

class NxAtlasFrames : public NxFramesCollection {
    RT_CLASS(NxAtlasFrames)

    void construct(NxGraphic* parent, NxPoint* border = nullptr);

    // The graphic's atlas collection with that border ((0, 0) when null), or null.
    static Ref<NxAtlasFrames> findFrame(const Ref<NxGraphic>& graphic, NxPoint* border = nullptr);
    // source: whatever the graphics cache's add accepts. description: a text asset's id, or
    // the atlas text itself. Null when the source gives no graphic, or when the graphic has no
    // collection yet and the description is null.
    static Ref<NxAtlasFrames> fromSparrow(const rt::Dynamic& source,
                                          const std::optional<std::string>& description);
    static Ref<NxAtlasFrames> fromSpriteSheetPacker(const rt::Dynamic& source,
                                                    const std::optional<std::string>& description);

private:
    enum class Format { XML, PACKER };
    static Ref<NxAtlasFrames> read(const rt::Dynamic& source, const std::optional<std::string>& description,
                                   Format format);
    void readXml(const std::string& text, const std::string& description);
    void readPacker(const std::string& text);
};
