#include "source/MenuItem.h"

#include <algorithm>
#include <cmath>

#include "nexus/NxG.h"
#include "runtime/Numbers.h"
#include "source/Paths.h"
#include "source/VeskEngineData.h"

void MenuItem::construct(Float x, Float y, Int weekNum) {
    fakeFramerate = flashPeriod(NxG::elapsed);
    isFlashing = false;
    flashingInt = 0;
    targetY = 0;
    NxSpriteGroup::construct(x, y);
    week = make<NxSprite>();
    week->loadGraphic(rt::Dynamic(Paths::imagePath("storymenu/week" + rt::intToString(weekNum))));
    add(week);
}

Int MenuItem::flashPeriod(Float elapsed) {
    // A frame time of 0 or one over 0.2 s would give 0 here, and the flash test divides by it.
    return std::max<Int>(1, rt::floatToInt(std::floor(1 / elapsed / 10 + 0.5)));
}

Float MenuItem::glideShare(const rt::Dynamic& fpsCap) {
    Float cap = fpsCap.isNumber() ? fpsCap.toFloat() : 0;
    // The setting is refused below 1 elsewhere; a store holding 0 would send the title to
    // infinity. A very low cap would overshoot further each update, so the share stops at 1.
    if (!(cap > 0) || !std::isfinite(cap)) cap = 60;
    return std::min<Float>(60 / cap * 0.17, 1);
}

void MenuItem::update(Float elapsed) {
    NxSpriteGroup::update(elapsed);
    set_y(y + (targetY * 120 + 480 - y) * glideShare(VeskEngineData::setting("fpsCap")));

    if (isFlashing) flashingInt = rt::wrapAdd(flashingInt, 1);
    const Int period = std::max<Int>(1, fakeFramerate);
    const Int half = period / 2;
    if (!week) return;
    // flashingInt never goes negative before it wraps, after years of updates.
    if (((flashingInt % period) + period) % period >= half)
        week->set_color(0xFF33FFFFu);
    else if (VeskEngineData::setting("flashing").toBool())
        week->set_color(0xFFFFFFFFu);
}

void MenuItem::startFlashing() {
    isFlashing = true;
}

RT_REFLECT(MenuItem, "MenuItem", NxSpriteGroup) {
    r.field("targetY", &MenuItem::targetY);
    r.field("week", &MenuItem::week);
    r.field("flashingInt", &MenuItem::flashingInt);
    r.field("isFlashing", &MenuItem::isFlashing);
    r.field("fakeFramerate", &MenuItem::fakeFramerate);
    r.method("startFlashing", &MenuItem::startFlashing);
    r.factoryWith<Float, Float, Int>(rt::defaults(Int(0)));
}
