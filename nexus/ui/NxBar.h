#pragma once
// A sprite showing a number as a partly filled bar: the empty image over the whole area and,
// on top, the part of the filled image that corresponds to `value` within [min, max], cut
// along one of eight fill directions in whole divisions. The value may be copied every
// update from a named field of a parent object (held weakly: a screen often owns its bar
// and is its parent); reaching either end calls a callback and, at the bottom, may kill the
// bar.
//
// Images: one-colour (optionally bordered) and gradient images are shared through the
// graphics cache under keys built from their parameters; the filled image is cut by clipping
// a frame, so a value change copies no pixels.
//
// Sections: construction and lifetime, range and value, parent, images, cutting and drawing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/graphics/frames/NxImageFrame.h"
#include "nexus/ui/NxBarFillDirection.h"
#include "runtime/StoredCallback.h"

namespace rt {
struct MemberInfo;
}

class NxBar : public NxSprite {
    RT_CLASS(NxBar)

    using Callback = rt::StoredCallback<void()>;

    Bool fixedPosition = true;         // false: update places the bar at parent + positionOffset
    Float pxPerPercent = 0;            // pixels of the fill axis per percent
    NxPoint* positionOffset = nullptr; // pooled; null follows the parent at (0, 0)
    Bool killOnEmpty = false;          // kill the bar whenever its value is set to min
    Float value = 0;                   // written through set_value
    Callback emptyCallback;            // every change of value that lands on min
    Callback filledCallback;           // every change of value that lands on max
    Float min = 0;
    Float max = 0;
    Float range = 0;
    Float pct = 0;              // value units per percent
    Int numDivisions = 100;     // written through set_numDivisions
    WeakRef<rt::Object> parent; // supplies the value through its field parentVariable
    std::optional<std::string> parentVariable;
    Int barWidth = 0;
    Int barHeight = 0;
    Ref<NxImageFrame> frontFrames; // the filled image; written through set_frontFrames
    NxBarFillDirection fillDirection = NxBarFillDirection::LEFT_TO_RIGHT;
    Bool _fillHorizontal = true;
    Ref<NxFrame> _frontFrame;           // the filled image cut to the value
    NxRect* _filledNxRect = nullptr;    // pooled; the cut rectangle, rounded
    Ref<display::BitmapData> _emptyBar; // blit path only
    Ref<display::Rectangle> _emptyBarRect;
    Ref<display::BitmapData> _filledBar;
    Ref<display::Point> _zeroOffset;
    Ref<display::Rectangle> _filledBarRect; // the part of the filled image that shows
    Ref<display::Point> _filledBarPoint;
    Int _maxPercent = 100;

    // Raises "NxBar: max cannot be less than or equal to min" when max <= min.
    void construct(Float x = 0, Float y = 0, std::optional<NxBarFillDirection> direction = std::nullopt,
                   Int width = 100, Int height = 10, const Ref<rt::Object>& parentRef = nullptr,
                   const std::string& variable = "", Float min = 0, Float max = 100, Bool showBorder = false);

    // ---- overrides, in slot order ----
    std::string toString() const override;
    void destroy() override;
    void update(Float elapsed) override;
    void draw() override;
    Ref<display::BitmapData> set_pixels(const Ref<display::BitmapData>& pixels) override;
    const std::type_info& plainSettersType() const override;

    // ---- range, value and parent ----
    // Raises "NxBar: max cannot be less than or equal to min" and changes nothing when
    // max <= min; otherwise re-clamps the value through its setter.
    void setRange(Float min, Float max);
    // Stores n clamped into the range; returns n itself.
    Float set_value(Float n);
    Float get_value() const { return value; }
    // Whole percent from 0 to 100; 100 only at max.
    Float get_percent() const;
    // 0 or less stores 100; returns the number given.
    Int set_numDivisions(Int count);
    // A null direction keeps the current one.
    NxBarFillDirection set_fillDirection(std::optional<NxBarFillDirection> direction);
    void updateBar();
    void updateValueFromParent();
    Ref<rt::Object> get_parent() const { return parent.lock(); }

    // ---- images; each returns the bar ----
    NxBar* createFilledBar(NxColor empty, NxColor fill, Bool showBorder = false,
                           NxColor border = NxColor(0xFFFFFFFFu));
    NxBar* createColoredEmptyBar(NxColor empty, Bool showBorder = false,
                                 NxColor border = NxColor(0xFFFFFFFFu));
    NxBar* createColoredFilledBar(NxColor fill, Bool showBorder = false,
                                  NxColor border = NxColor(0xFFFFFFFFu));
    NxBar* createGradientBar(const std::vector<NxColor>& empty, const std::vector<NxColor>& fill,
                             Int chunkSize = 1, Int rotation = 180, Bool showBorder = false,
                             NxColor border = NxColor(0xFFFFFFFFu));
    NxBar* createGradientEmptyBar(const std::vector<NxColor>& colors, Int chunkSize = 1, Int rotation = 180,
                                  Bool showBorder = false, NxColor border = NxColor(0xFFFFFFFFu));
    NxBar* createGradientFilledBar(const std::vector<NxColor>& colors, Int chunkSize = 1, Int rotation = 180,
                                   Bool showBorder = false, NxColor border = NxColor(0xFFFFFFFFu));
    // Images: anything the graphics cache's add accepts; null gives the one-colour background.
    NxBar* createImageBar(const rt::Dynamic& empty = {}, const rt::Dynamic& fill = {},
                          NxColor emptyBackground = NxColor(0xFF000000u),
                          NxColor fillBackground = NxColor(0xFF00FF00u));
    NxBar* createImageEmptyBar(const rt::Dynamic& image = {}, NxColor background = NxColor(0xFF000000u));
    NxBar* createImageFilledBar(const rt::Dynamic& image = {}, NxColor background = NxColor(0xFF00FF00u));
    Ref<NxImageFrame> get_frontFrames() const;
    // Installs the filled image and cuts it to the current value at once.
    Ref<NxImageFrame> set_frontFrames(const Ref<NxImageFrame>& frames);

    // ---- cutting ----
    void updateEmptyBar();
    void updateFilledBar();

    // The colour as "0x" and eight upper-case hex digits (ARGB).
    static std::string colorText(NxColor color);

private:
    // The cached graphic under key, made by paint when the key is new.
    Ref<NxGraphic> cachedImage(const std::string& key,
                               const std::function<Ref<display::BitmapData>()>& paint);
    std::string sizeText() const;
    // Shows the graphic as the empty image or, with filled, as the filled image.
    NxBar* useImage(Bool filled, const Ref<NxGraphic>& graphic);
    // kind: "empty: " or "filled: ".
    Ref<NxGraphic> coloredGraphic(const char* kind, NxColor color, Bool showBorder, NxColor border);
    Ref<NxGraphic> gradientGraphic(const std::vector<NxColor>& colors, Int chunkSize, Int rotation,
                                   Bool showBorder, NxColor border);
    Ref<display::BitmapData> coloredImage(NxColor color, Bool showBorder, NxColor border) const;
    Ref<display::BitmapData> gradientImage(const std::vector<NxColor>& colors, Int chunkSize, Int rotation,
                                           Bool showBorder, NxColor border) const;
    std::string gradientKey(const std::vector<NxColor>& colors, Int chunkSize, Int rotation, Bool showBorder,
                            NxColor border) const;
    Bool isDestroyed() const { return !_filledBarRect; }
    // Keeps a use count of the filled image's graphic while it is shown.
    void holdFrontGraphic(const Ref<NxGraphic>& graphic);
    // The parent's member record, looked up once per class and name; null when there is none.
    const rt::MemberInfo* parentMember(const rt::Object& owner);
    // The parent's field, read through that record.
    rt::Dynamic readParentField(const Ref<rt::Object>& owner);

    // The parent as last locked, while parent still names the same object; null otherwise.
    rt::Object* parentInPlace();

    WeakRef<rt::Object> _parentSeen; // what parent held when _parentObject was taken
    rt::Object* _parentObject = nullptr;
    const rt::ClassInfo* _parentClass = nullptr;
    std::string _parentMemberName;
    const rt::MemberInfo* _parentMember = nullptr;
    Ref<NxGraphic> _frontGraphic;
};
