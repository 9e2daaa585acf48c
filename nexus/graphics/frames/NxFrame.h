#pragma once
// One drawable region of a graphic: where it lies in the bitmap (in the orientation the
// bitmap holds it), the size of the full untrimmed image and where the region sits in it, a
// stored quarter turn and mirroring, and the two transforms the render paths draw it with.
//
// blitMatrix maps bitmap pixels of the region to upright source-size coordinates; tileMatrix
// maps region-local pixels to the same coordinates. Both are computed once, by
// cacheFrameMatrix, after the region, offset and source size are set.
//
// Sections: construction and matrices, painting into bitmaps, clipping and copying, sorting.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "nexus/math/NxMatrix.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRect.h"
#include "nexus/util/INxDestroyable.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Point.h"
#include "platform/display/Rectangle.h"

class NxGraphic;

class NxFrame : public rt::Object, public INxDestroyable {
    RT_CLASS(NxFrame)

    using Matrix6 = std::array<Float, 6>; // a, b, c, d, tx, ty

    static constexpr Int REGULAR = 0;
    static constexpr Int EMPTY = 2; // draws nothing

    // Scratch objects of the paint routines.
    Ref<display::Point> point1;
    Ref<display::Point> point2;
    Ref<display::Rectangle> rect;
    Ref<NxMatrix> matrix;

    std::optional<std::string> name;
    NxRect* frame = nullptr; // owned, pooled; assign through set_frame
    NxRect* uv = nullptr;    // left, top, right and bottom edges as fractions of the graphic
    NxGraphic* parent = nullptr;
    Int angle = 0; // 0, 90 or -90: how the region is stored
    Bool flipX = false;
    Bool flipY = false;
    NxPoint* sourceSize = nullptr; // owned, pooled
    NxPoint* offset = nullptr;     // owned, pooled
    Int type = REGULAR;
    std::optional<Matrix6> tileMatrix; // only when the tile path is in use at construction
    std::optional<Matrix6> blitMatrix;

    void construct(NxGraphic* parent, Int angle = 0, Bool flipX = false, Bool flipY = false);

    NxRect* set_frame(NxRect* value);
    void cacheFrameMatrix();
    NxMatrix* prepareMatrix(NxMatrix* target, Int rotation = 0, Bool flipX = false, Bool flipY = false);
    NxMatrix* prepareTransformedBlitMatrix(NxMatrix* target, Int rotation = 0, Bool flipX = false,
                                           Bool flipY = false);

    // Renders the frame upright into target (a new bitmap of the source size when null).
    Ref<display::BitmapData> paint(Ref<display::BitmapData> target = nullptr,
                                   display::Point* position = nullptr, Bool merge = false,
                                   Bool fitTarget = false);
    Ref<display::BitmapData> paintRotatedAndFlipped(Ref<display::BitmapData> target = nullptr,
                                                    display::Point* position = nullptr, Int rotation = 0,
                                                    Bool flipX = false, Bool flipY = false,
                                                    Bool merge = false, Bool fitTarget = false);

    // The part of this frame inside area (upright source-size coordinates). The caller's area
    // is unchanged afterwards.
    Ref<NxFrame> clipTo(NxRect* area, Ref<NxFrame> result = nullptr);
    Ref<NxFrame> copyTo(Ref<NxFrame> result = nullptr);

    void destroy() override;

    // Orders frames in place (stably) by the integer between headLength characters from the
    // start and tailLength from the end of each name.
    static void sort(std::vector<Ref<NxFrame>>& frames, Int headLength, Int tailLength);
    static Int sortByName(const Ref<NxFrame>& a, const Ref<NxFrame>& b, Int headLength, Int tailLength);

private:
    static void setMatrix(Matrix6& target, const display::Matrix& m);
    static void getMatrix(const Matrix6& source, display::Matrix& m);
    void prepareTarget(Ref<display::BitmapData>& target, display::Point* position, Int rotation, Bool merge,
                       Bool fitTarget);
    // The box the region covers after matrix, into rect.
    void drawnArea();
    // result, or a new frame, of this frame's graphic and angle and without a rectangle.
    Ref<NxFrame> resultFrame(Ref<NxFrame> result);
};
