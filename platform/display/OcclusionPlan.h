#pragma once
// Which draws of a frame are hidden: each one whose pixels all lie under a later draw that
// paints every one of them opaque (a full-screen wipe over the menu under it, a camera's
// opaque background over the cameras below). The renderer walks the display list once more
// before drawing, in its own order and with its own rules, and skips the hidden draws: a
// software rasteriser pays for every pixel of them, and the picture stays the same.
//
// A draw hides what is under it only when its pixels are certain: a quad batch's axis-aligned
// quad whose program keeps an opaque texel opaque (GraphicsShader::keepsOpaque) over texels
// all opaque (one texel more around them when smoothed), or an opaque solid rectangle; drawn
// with the normal blend, outside any stencil clip and filter, and cut to the scissor box
// it draws in. Its pixels are those whose centres it covers, with a margin for rounding.
//
// A draw only partly under later opaque ones is cut to a few boxes (see pieces): the pixels
// the covers paint over in full are left to them. The covers for this include the opaque bands
// of quads opaque only in part (a floor whose top edge is smoothed into clear texels), and may
// meet side by side.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/display/BlendMode.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/Graphics.h"
#include "platform/display/PixelRect.h"

namespace display {

class BitmapData;
class DisplayObject;
class Stage;

class OcclusionPlan {
public:
    // Plans the frame of the stage, sized width × height. scissorClips as the renderer's
    // scissorAxisAligned: off, every scroll rectangle clips through the stencil.
    void build(const Stage& stage, int width, int height, bool scissorClips);
    // Whether the draw at this place in the frame's order (each bitmap, each Graphics
    // command, as the renderer meets them) is hidden.
    bool hidden(size_t draw) const { return draw < hidden_.size() && hidden_[draw]; }
    size_t hiddenCount() const { return hiddenCount_; }
    // A box of whole pixels, x0 <= x < x1 and y0 <= y < y1.
    using Box = std::array<int64_t, 4>;
    // Boxes of stage pixels (rows counted from the top), none overlapping another.
    static constexpr size_t kMaxPieces = 4;
    struct Pieces {
        size_t count = 0;
        std::array<Box, kMaxPieces> boxes{};
        unsigned opaque = 0; // bit k: every pixel of boxes[k] comes out opaque
    };
    // The boxes the draw at this place paints pixels that stay in: every pixel of it outside
    // them is painted over by later opaque draws. None when that cuts off too little to be
    // worth it, or nothing is known. A lone quad drawn whole over a band of opaque rows is
    // split at the band instead, which is marked opaque: it may go without blending.
    const Pieces& pieces(size_t draw) const { return draw < cuts_.size() ? cuts_[draw] : none_; }
    size_t cutCount() const { return cutCount_; }

    // Whether every pixel this quad batch draws comes out opaque under the normal blend, the
    // colour transform ct and the blend inherited: then it may be drawn without blending.
    bool drawsOpaque(const Graphics& g, const Graphics::Command& c, const ColorTransform& ct,
                     BlendMode blend);

private:
    struct Draw {
        const Graphics* graphics = nullptr; // null: a bitmap
        size_t command = 0;
        double width = 0, height = 0;                // a bitmap's size
        double m[6] = {1, 0, 0, 1, 0, 0};            // to stage space
        double alphaMultiplier = 1, alphaOffset = 0; // of the concatenated colour transform
        BlendMode blend = BlendMode::NORMAL;
        Box clip{};          // the scissor box it draws in
        bool certain = true; // no stencil clip or filter over it
    };
    void walk(const DisplayObject& o, const double* parent, const ColorTransform& parentCt,
              BlendMode inherited, bool certain);
    bool boundsOf(const Draw& d, Box& out) const;
    void occludersOf(const Draw& d, std::vector<Box>& out);
    void quadOccluders(const Draw& d, const Graphics::Command& c, std::vector<Box>& out);
    const BitmapData* quadTexture(const Graphics& g, const Graphics::Command& c, bool& smooth);
    bool quadOpaque(const Graphics& g, const Graphics::Command& c, const float* v, const BitmapData& bitmap,
                    bool smooth, const ShaderCorner& base, PixelRect* read = nullptr);
    void fillOccluder(const Draw& d, const Graphics::Command& c, std::vector<Box>& out) const;
    bool pixelBox(double x0, double y0, double x1, double y1, const Box& clip, Box& out) const;
    // In OcclusionBands.cpp: the opaque band of rows of a quad opaque only in part, and the box
    // a draw is cut to by the covers after it.
    void quadBand(const Draw& d, const float* v, size_t stride, const BitmapData& bitmap, bool smooth,
                  const PixelRect& read, std::vector<Box>& out);
    bool opaqueRows(const BitmapData& bitmap, const PixelRect& texels, int64_t& first, int64_t& last);
    void cutDraw(size_t draw, const Box& bounds);
    void splitAtBand(size_t draw, const Box& bounds, const Box& band);

    int64_t width_ = 0, height_ = 0;
    bool scissorClips_ = true;
    std::vector<Draw> draws_;
    std::vector<Box> clips_;
    std::vector<bool> hidden_;
    size_t hiddenCount_ = 0;
    // The covers the draws are cut by (the largest found after the draw being planned), and
    // per draw the box it is cut to, when it is.
    std::vector<Box> covers_;
    std::vector<Pieces> cuts_;
    Pieces none_;
    size_t cutCount_ = 0;
    std::vector<int64_t> edges_;
    std::vector<std::pair<int64_t, int64_t>> spans_, gaps_, openGaps_;
    // The longest run of opaque rows found in a bitmap's texel box, kept while the pixels stay.
    struct RowRun {
        uint64_t serial = 0, version = 0;
        PixelRect texels;
        int64_t first = 0, last = 0; // rows first <= y < last; empty when first == last
    };
    std::vector<RowRun> rowRuns_;
    std::vector<Box> occluders_, found_, bands_;
    RecordedValues recorded_; // of the batch whose quads are being looked at
};

} // namespace display
