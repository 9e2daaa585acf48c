/*
 * Describes one region of a graphic's bitmap and draws, clips and copies it. cacheFrameMatrix
 * turns the region, angle and offset into stored matrices; the prepare methods extend these by a
 * requested turn and mirroring, and the paint methods draw the region into a bitmap. clipTo and
 * copyTo fill a result frame, reused or new. The members matrix, rect, point1 and point2 are
 * scratch space that these calls overwrite, so nothing in them lasts from one call to the next.
 * After a change to the region, angle or offset, cacheFrameMatrix has to run again before drawing.
 */
#include "nexus/graphics/frames/NxFrame.h"

#include <algorithm>
#include <cstdint>

#include "nexus/NxG.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/util/NxDestroyUtil.h"
#include "nexus/util/NxTypeUtil.h"

namespace {

// Exact quarter turns (a rotation by pi / 2 through sin and cos leaves 6e-17 behind).
void rotatePlus90(display::Matrix& m) {
    // Takes (x, y) to (-y, x), so (3, 1) becomes (-1, 3). A w by h box at the origin then spans x
    // from -h to 0, which is why callers shift it right by h afterwards.
    m.setTo(-m.b, m.a, -m.d, m.c, -m.ty, m.tx);
}

void rotateMinus90(display::Matrix& m) {
    // Takes (x, y) to (y, -x). The box then spans y from -w to 0 and has to be shifted down by w.
    m.setTo(m.b, -m.a, m.d, -m.c, m.ty, -m.tx);
}

} // namespace

// Construction and matrices

void NxFrame::construct(NxGraphic* parent_, Int angle_, Bool flipX_, Bool flipY_) {
    matrix = make<NxMatrix>();
    rect = make<display::Rectangle>();
    point2 = make<display::Point>();
    point1 = make<display::Point>();
    parent = parent_;
    angle = angle_;
    flipX = flipX_;
    flipY = flipY_;
    type = REGULAR;
    sourceSize = NxPoint::get(0, 0);
    offset = NxPoint::get(0, 0);
    blitMatrix = Matrix6{};
    if (NxG::renderTile) tileMatrix = Matrix6{};
}

// The old rectangle is not put back here; a caller replacing it does that first. A rectangle
// changed in place has to be set again, or uv keeps the old values. A null value leaves uv as it
// was.
NxRect* NxFrame::set_frame(NxRect* value) {
    if (value) {
        if (!uv) uv = NxRect::get(0, 0, 0, 0);
        const Float w = parent ? parent->width : 0;
        const Float h = parent ? parent->height : 0;
        // In uv, width and height hold the right and bottom edges, not sizes: the region (32, 16,
        // 64, 32) of a 256x128 image gives 0.125, 0.125, 0.375, 0.375.
        uv->x = value->x / w;
        uv->y = value->y / h;
        uv->width = (value->x + value->width) / w;
        uv->height = (value->y + value->height) / h;
    }
    return frame = value;
}

void NxFrame::setMatrix(Matrix6& target, const display::Matrix& m) {
    target = {m.a, m.b, m.c, m.d, m.tx, m.ty};
}

void NxFrame::getMatrix(const Matrix6& source, display::Matrix& m) {
    m.setTo(source[0], source[1], source[2], source[3], source[4], source[5]);
}

// The blit matrix takes image coordinates to the upright, untrimmed frame. With the region (10,
// 20, 30, 40), angle -90 and offset (2, 3), the image corner (10, 20) lands on (2, 33) and (40,
// 60) on (42, 3): a 40x30 box at (2, 3).
void NxFrame::cacheFrameMatrix() {
    const Float fx = frame ? frame->x : 0, fy = frame ? frame->y : 0;
    const Float fw = frame ? frame->width : 0, fh = frame ? frame->height : 0;
    const Float ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
    auto quarterTurn = [&](display::Matrix& m) {
        if (angle == 90) {
            rotatePlus90(m);
            m.translate(fh, 0);
        } else if (angle == -90) {
            rotateMinus90(m);
            m.translate(0, fw);
        }
    };
    matrix->identity();
    matrix->translate(-fx, -fy);
    quarterTurn(*matrix);
    matrix->translate(ox, oy);
    if (!blitMatrix) blitMatrix = Matrix6{};
    setMatrix(*blitMatrix, *matrix);
    // The same steps without the shift by the region's position, so this matrix expects
    // coordinates that start at 0 in the region's own corner.
    if (NxG::renderTile) {
        matrix->identity();
        quarterTurn(*matrix);
        matrix->translate(ox, oy);
        if (!tileMatrix) tileMatrix = Matrix6{};
        setMatrix(*tileMatrix, *matrix);
    }
}

namespace {

// The extra quarter turn and mirroring shared by both prepare routines; flips are the
// mirrorings to apply.
void turnAndMirror(display::Matrix& target, const NxPoint& sourceSize, Int rotation, Bool mirrorX,
                   Bool mirrorY) {
    Int w = rt::floatToInt(sourceSize.x);
    Int h = rt::floatToInt(sourceSize.y);
    // Mirroring comes after the turn and so needs the turned sides, while the turn shifts by the
    // untouched sourceSize. A 40x30 frame turned by 90 moves right by 30, and mirroring it in x
    // shifts by w = 30.
    if (rotation != 0) std::swap(w, h);
    if (rotation == 90) {
        rotatePlus90(target);
        target.translate(sourceSize.y, 0);
    } else if (rotation == -90) {
        rotateMinus90(target);
        target.translate(0, sourceSize.x);
    }
    if (mirrorX) {
        target.scale(-1, 1);
        target.translate(w, 0);
    }
    if (mirrorY) {
        target.scale(1, -1);
        target.translate(0, h);
    }
}

} // namespace

NxMatrix* NxFrame::prepareMatrix(NxMatrix* target, Int rotation, Bool flipX_, Bool flipY_) {
    if (!target) return target;
    if (NxG::renderBlit || !tileMatrix) {
        target->identity();
        return target;
    }
    getMatrix(*tileMatrix, *target);
    if (rotation == 0 && flipX_ == flipX && flipY_ == flipY) return target;
    // Only a difference from the frame's own flips is mirrored: a frame with flipX set that is
    // asked for with flipX_ true needs no mirroring.
    if (sourceSize) turnAndMirror(*target, *sourceSize, rotation, flipX_ != flipX, flipY_ != flipY);
    return target;
}

// Unlike in prepareMatrix, the flips are mirrorings to carry out, not the wanted end state;
// paintRotatedAndFlipped compares them with the frame's own flips before it calls this.
NxMatrix* NxFrame::prepareTransformedBlitMatrix(NxMatrix* target, Int rotation, Bool flipX_, Bool flipY_) {
    if (!target) return target;
    if (blitMatrix)
        getMatrix(*blitMatrix, *target);
    else
        target->identity();
    if (sourceSize) turnAndMirror(*target, *sourceSize, rotation, flipX_, flipY_);
    return target;
}

// Painting into bitmaps

void NxFrame::prepareTarget(Ref<display::BitmapData>& target, display::Point* position, Int rotation,
                            Bool merge, Bool fitTarget) {
    Int w = sourceSize ? rt::floatToInt(sourceSize->x) : 0;
    Int h = sourceSize ? rt::floatToInt(sourceSize->y) : 0;
    if (rotation != 0) std::swap(w, h);
    // With fitTarget the passed bitmap may be disposed and a new one made in its place, so callers
    // must go on with the returned bitmap.
    if (target && fitTarget) target = NxDestroyUtil::disposeIfNotEqual(target, w, h);
    if (!target) {
        target = make<display::BitmapData>(w, h, true, 0u);
    } else if (!merge) {
        rect->setTo(position->x, position->y, w, h);
        target->fillRect(*rect, 0);
    }
}

// Gives draw its clip. The whole parent bitmap goes through the matrix, so without this rectangle
// neighbouring regions would be painted too. Two opposite corners are enough because the matrix
// holds only quarter turns, mirrorings and shifts; min and abs cope with corners that changed
// sides. The matrix must already include the target position.
void NxFrame::drawnArea() {
    const Float x0 = frame->x, y0 = frame->y;
    const Float x1 = frame->x + frame->width, y1 = frame->y + frame->height;
    const Float ax = matrix->mapX(x0, y0), ay = matrix->mapY(x0, y0);
    const Float bx = matrix->mapX(x1, y1), by = matrix->mapY(x1, y1);
    rect->setTo(std::min(ax, bx), std::min(ay, by), std::abs(bx - ax), std::abs(by - ay));
}

Ref<display::BitmapData> NxFrame::paint(Ref<display::BitmapData> target, display::Point* position, Bool merge,
                                        Bool fitTarget) {
    if (!position) {
        point1->setTo(0, 0);
        position = point1.get();
    }
    prepareTarget(target, position, 0, merge, fitTarget);
    if (type == EMPTY || !frame || !parent || !parent->bitmap) return target;
    // An upright region is a plain pixel copy placed by the offset; a turned one is drawn through
    // the blit matrix, which already contains the offset.
    if (angle == 0) {
        point2->setTo(offset->x + position->x, offset->y + position->y);
        rect->setTo(frame->x, frame->y, frame->width, frame->height);
        target->copyPixels(*parent->bitmap, *rect, *point2, nullptr, nullptr, merge);
    } else {
        getMatrix(*blitMatrix, *matrix);
        matrix->translate(position->x, position->y);
        drawnArea();
        target->draw(*parent->bitmap, matrix.get(), nullptr, std::nullopt, rect.get(), false);
    }
    return target;
}

Ref<display::BitmapData> NxFrame::paintRotatedAndFlipped(Ref<display::BitmapData> target,
                                                         display::Point* position, Int rotation, Bool flipX_,
                                                         Bool flipY_, Bool merge, Bool fitTarget) {
    if (type == EMPTY && rotation == 0) return paint(target, position, merge, fitTarget);
    if (!position) {
        point2->setTo(0, 0);
        position = point2.get();
    }
    prepareTarget(target, position, rotation, merge, fitTarget);
    if (type == EMPTY || !frame || !parent || !parent->bitmap) return target;
    prepareTransformedBlitMatrix(matrix.get(), rotation, flipX_ != flipX, flipY_ != flipY);
    matrix->translate(position->x, position->y);
    drawnArea();
    target->draw(*parent->bitmap, matrix.get(), nullptr, std::nullopt, rect.get(), false);
    return target;
}

// Clipping and copying

Ref<NxFrame> NxFrame::resultFrame(Ref<NxFrame> result) {
    if (!result) return make<NxFrame>(parent, angle);
    result->parent = parent;
    result->angle = angle;
    result->set_frame(NxDestroyUtil::put(result->frame));
    return result;
}

// The result must be another frame than this one, because resultFrame gives the result's rectangle
// back to the pool before this frame's region is read.
Ref<NxFrame> NxFrame::clipTo(NxRect* area, Ref<NxFrame> result) {
    result = resultFrame(std::move(result));
    if (result->sourceSize && sourceSize) result->sourceSize->set(sourceSize->x, sourceSize->y);
    result->name = name;
    if (type == EMPTY || !frame || !area) {
        result->type = EMPTY;
        if (result->offset) result->offset->set(0, 0);
        return result;
    }
    const Float ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
    // The upright region against the area moved into region-local coordinates; the caller's
    // rectangle is read, not moved.
    NxRect* box = NxRect::get(0, 0, frame->width, frame->height);
    if (angle != 0) std::swap(box->width, box->height);
    NxRect* moved = NxRect::get(area->x - ox, area->y - oy, area->width, area->height);
    NxRect* clip = box->intersection(moved, NxRect::get(0, 0, 0, 0));
    box->put();
    moved->put();
    // Without an overlap the result still gets a rectangle, all zeros, so its type and not a null
    // frame marks it as empty.
    if (clip->width == 0 || clip->height == 0) {
        result->type = EMPTY;
        clip->x = clip->y = clip->width = clip->height = 0;
        result->set_frame(clip);
        if (result->offset) result->offset->set(0, 0);
        return result;
    }
    result->type = REGULAR;
    // Back in the coordinates of the untrimmed frame, whose size is kept, so the clipped piece
    // draws where it was. This must happen before clip is turned into image coordinates below.
    if (result->offset) result->offset->set(clip->x + ox, clip->y + oy);
    Float x1 = clip->x, y1 = clip->y, x2 = clip->x + clip->width, y2 = clip->y + clip->height;
    // Undoes the frame's turn, hence the opposite rotations. For the region (100, 50, 20, 40) at
    // angle -90 with offset (0, 0), the area (0, 0, 10, 20) has its corners mapped to (20, 0) and
    // (0, 10), which gives the image region (100, 50, 20, 10).
    if (angle != 0) {
        matrix->identity();
        if (angle == -90) {
            rotatePlus90(*matrix);
            matrix->translate(frame->width, 0);
        } else if (angle == 90) {
            rotateMinus90(*matrix);
            matrix->translate(0, frame->height);
        }
        const Float ax = matrix->mapX(x1, y1), ay = matrix->mapY(x1, y1);
        const Float bx = matrix->mapX(x2, y2), by = matrix->mapY(x2, y2);
        x1 = ax;
        y1 = ay;
        x2 = bx;
        y2 = by;
    }
    clip->x = std::min(x1, x2) + frame->x;
    clip->y = std::min(y1, y2) + frame->y;
    clip->width = std::max(x1, x2) - std::min(x1, x2);
    clip->height = std::max(y1, y2) - std::min(y1, y2);
    result->set_frame(clip);
    result->cacheFrameMatrix();
    return result;
}

Ref<NxFrame> NxFrame::copyTo(Ref<NxFrame> result) {
    // A result that has a rectangle keeps it and takes the region's values: a sprite refills
    // its copy on every frame change, without pool traffic.
    if (result && result->frame && frame) {
        // The parent is set before set_frame, which divides by its size; setting the same
        // rectangle again recomputes uv from the new values.
        result->parent = parent;
        result->angle = angle;
        NxRect* region = result->frame;
        region->x = frame->x;
        region->y = frame->y;
        region->width = frame->width;
        region->height = frame->height;
        result->set_frame(region);
    } else {
        result = resultFrame(std::move(result));
        if (frame) result->set_frame(NxRect::get(frame->x, frame->y, frame->width, frame->height));
    }
    if (result->offset && offset) NxTypeUtil::setPoint(result->offset, offset->x, offset->y);
    result->flipX = flipX;
    result->flipY = flipY;
    if (result->sourceSize && sourceSize)
        NxTypeUtil::setPoint(result->sourceSize, sourceSize->x, sourceSize->y);
    result->type = type;
    result->name = name;
    result->cacheFrameMatrix();
    return result;
}

void NxFrame::destroy() {
    name = std::nullopt;
    parent = nullptr;
    sourceSize = NxDestroyUtil::put(sourceSize);
    offset = NxDestroyUtil::put(offset);
    // This goes before uv is put back, because set_frame makes a new uv when it gets a rectangle
    // while there is none.
    set_frame(NxDestroyUtil::put(frame));
    uv = NxDestroyUtil::put(uv);
    blitMatrix = std::nullopt;
    tileMatrix = std::nullopt;
}

// Sorting

Int NxFrame::sortByName(const Ref<NxFrame>& a, const Ref<NxFrame>& b, Int headLength, Int tailLength) {
    auto number = [&](const Ref<NxFrame>& f) -> int64_t {
        const std::string name = f && f->name ? *f->name : std::string();
        const Int length = static_cast<Int>(std::min<size_t>(name.size(), INT32_MAX));
        // Reads the number between a fixed head and tail: "walk_12.png" with headLength 5 and
        // tailLength 4 is cut from 5 to 11 - 4 = 7, giving 12. A name without a number there
        // counts as 0.
        return rt::parseInt(rt::substring(name, headLength, rt::wrapSub(length, tailLength))).value_or(0);
    };
    // In 64 bits, so that numbers far apart cannot wrap into the wrong order.
    const int64_t difference = number(a) - number(b);
    return static_cast<Int>(std::clamp<int64_t>(difference, INT32_MIN, INT32_MAX));
}

void NxFrame::sort(std::vector<Ref<NxFrame>>& frames, Int headLength, Int tailLength) {
    // A stable sort, so frames with equal numbers keep their order.
    std::stable_sort(frames.begin(), frames.end(), [&](const Ref<NxFrame>& a, const Ref<NxFrame>& b) {
        return sortByName(a, b, headLength, tailLength) < 0;
    });
}

RT_REFLECT(NxFrame, "nexus.graphics.frames.NxFrame", rt::Object) {
    r.field("point1", &NxFrame::point1);
    r.field("point2", &NxFrame::point2);
    r.field("rect", &NxFrame::rect);
    r.field("matrix", &NxFrame::matrix);
    r.field("name", &NxFrame::name);
    // A write by reflection goes through set_frame, so uv follows the new rectangle.
    r.property("frame", &NxFrame::frame, &NxFrame::set_frame);
    r.field("uv", &NxFrame::uv);
    r.field("parent", &NxFrame::parent);
    r.field("angle", &NxFrame::angle);
    r.field("flipX", &NxFrame::flipX);
    r.field("flipY", &NxFrame::flipY);
    r.field("sourceSize", &NxFrame::sourceSize);
    r.field("offset", &NxFrame::offset);
    r.field("type", &NxFrame::type);
    r.method("cacheFrameMatrix", &NxFrame::cacheFrameMatrix);
    r.method("prepareMatrix", &NxFrame::prepareMatrix, rt::defaults(0, false, false));
    r.method("prepareTransformedBlitMatrix", &NxFrame::prepareTransformedBlitMatrix,
             rt::defaults(0, false, false));
    r.method("paint", &NxFrame::paint, rt::defaults(nullptr, nullptr, false, false));
    r.method("paintRotatedAndFlipped", &NxFrame::paintRotatedAndFlipped,
             rt::defaults(nullptr, nullptr, 0, false, false, false, false));
    r.method("clipTo", &NxFrame::clipTo, rt::defaults(nullptr));
    r.method("copyTo", &NxFrame::copyTo, rt::defaults(nullptr));
    r.method("destroy", &NxFrame::destroy);
}
