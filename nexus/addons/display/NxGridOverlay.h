#pragma once
// Two-colour grids of rectangular cells as bitmaps: a checkerboard when rows alternate,
// vertical stripes when they do not. A grid is made into a new sprite (create) or painted
// over the pixels of an existing one (overlay), alpha-blended so that translucent colours let
// what is under them show. Sizes of -1 mean the game's size. A cell of zero or less, or an
// area smaller than one cell, gives nothing.

#include "nexus/NxSprite.h"

class NxGridOverlay {
public:
    static Ref<NxSprite> create(Int cellWidth, Int cellHeight, Int width = -1, Int height = -1,
                                Bool alternate = true, NxColor color1 = NxColor(0xFFE7E6E6u),
                                NxColor color2 = NxColor(0xFFD9D5D5u));
    static Ref<NxSprite> overlay(const Ref<NxSprite>& sprite, Int cellWidth, Int cellHeight, Int width = -1,
                                 Int height = -1, Bool alternate = true,
                                 NxColor color1 = NxColor(0x88E7E6E6u),
                                 NxColor color2 = NxColor(0x88D9D5D5u));
    // A new bitmap of width × height; raises the bitmap's own error for a size it cannot hold.
    static Ref<display::BitmapData> createGrid(Int cellWidth, Int cellHeight, Int width, Int height,
                                               Bool alternate, NxColor color1, NxColor color2);

private:
    // Resolves -1 to the game's size and checks that at least one cell fits.
    static Bool area(Int cellWidth, Int cellHeight, Int& width, Int& height);
};
