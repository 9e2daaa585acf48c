#pragma once
// One 640-pixel stretch of the chart editor's background grid: a black bitmap eight cells
// wide with a half-transparent checkerboard blended over it, linked to its chart section and
// to the character icon beside it.
//
// Every sprite of one size shares one cached bitmap, and each construction blends the
// checkerboard into it once more, so the greys creep toward their full colours. Once a blend
// leaves every pixel as it was, every later one would too: the bitmap (and the version it had
// then) is remembered, and constructions stop blending while it stays unchanged.

#include "nexus/NxSprite.h"
#include "runtime/Dynamic.h"

class SectionRender : public NxSprite {
    RT_CLASS(SectionRender)

    rt::Dynamic section; // the chart's own section record
    Ref<NxSprite> icon;  // owned by the editor, which adds it to itself
    Bool lastUpdated = false;

    void construct(Float x, Float y, Int size, Int steps = 16);

    // How many constructions blended (the rest found the bitmap settled); for tests.
    static Int blends;
};
