#pragma once
// Images and XML atlases of the pack.
//
// An atlas collects named frames (each a full, untrimmed canvas), trims the transparent
// border of each, shares the pixels of identical frames, shelf-packs the rest into one PNG
// and writes the XML description the engine's atlas reader accepts:
//   <TextureAtlas imagePath="x.png"><SubTexture name="idle0000" x= y= width= height=
//    frameX= frameY= frameWidth= frameHeight=/>...</TextureAtlas>
// Frame names are the animation prefix followed by a four-digit number.

#include "tools/assetgen/Pack.h"
#include "tools/assetgen/art/Draw.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace assetgen::art {

// Libraries: "default" holds assets/images/..., "shared" holds assets/shared/images/...
std::string imagePath(const std::string& library, const std::string& file);

// PNG bytes of a surface: straight (not premultiplied) RGBA, or RGB when opaque is set.
// Fixed compression settings and no time chunk, so equal pixels give equal bytes.
std::vector<std::uint8_t> encodePng(cairo_surface_t* surface, bool opaque = false);

// Writes a single image asset (images/<key>.png of the library) and shows it on the contact sheet.
void writeImage(Pack& pack, const std::string& library, const std::string& key, cairo_surface_t* surface,
                bool opaque = false);
// The same for an image outside the images folder (the engine's own under nexus/).
void writeImageAt(Pack& pack, const std::string& library, const std::string& path, cairo_surface_t* surface,
                  bool opaque = false);

using FrameDraw = std::function<void(cairo_t* cr, int frame, int count)>;
using FrameFilter = std::function<void(cairo_surface_t* s, int frame, int count)>;

class Atlas {
public:
    Atlas(std::string library, std::string key);

    // One frame under its full name.
    void add(const std::string& name, Surface frame);
    // count frames named prefix0000, prefix0001, ... each drawn on a fresh width x height canvas;
    // the filter, when given, runs on the finished frame (tints, washes).
    void animation(const std::string& prefix, int count, int width, int height, const FrameDraw& draw,
                   const FrameFilter& filter = {});
    // Repeats each frame's edge pixels into a one-pixel ring around it, for an atlas drawn
    // scaled up with smoothing: the edge texels then blend with themselves, not with the
    // transparent gap between frames (a full-screen frame would show a faint seam at the
    // screen's border).
    void extrudeEdges() { extrude_ = true; }
    // Writes images/<key>.png and images/<key>.xml and adds the atlas to the contact sheet.
    void write(Pack& pack);
    // The packer-text form instead: every frame whole (the format has no trim), in one row, and
    // images/<key>.txt with a line "name = x y width height" per frame. The image goes into each
    // of imageLibraries, the description into the atlas's own library.
    void writePacker(Pack& pack, const std::vector<std::string>& imageLibraries);

    static std::string frameName(const std::string& prefix, int number);

private:
    struct Frame {
        std::string name;
        Surface surface;
    };
    std::string library_, key_;
    std::vector<Frame> frames_;
    bool extrude_ = false;
};

// The box of a surface's pixels whose alpha is over `minAlpha`; none when no pixel is.
struct Trim {
    int left = 0, top = 0, width = 1, height = 1;
};
std::optional<Trim> trimOf(cairo_surface_t* s, unsigned minAlpha = 0);

// ---- contact sheet ---------------------------------------------------------------------
struct PreviewEntry {
    std::string label;
    Surface thumb;
};
struct PreviewGroup {
    std::string title;
    std::vector<PreviewEntry> entries;
};
std::vector<PreviewGroup>& previewGroups();

} // namespace assetgen::art
