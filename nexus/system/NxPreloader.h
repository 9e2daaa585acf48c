#pragma once
// The engine's default loading screen: a dark blue field with a glowing engine logo, a
// progress bar, the version and percentage, and a scanline overlay, all drawn at half size
// into a buffer shown at twice that size.

#include "nexus/system/NxBasePreloader.h"
#include "platform/display/TextField.h"

class NxPreloader : public NxBasePreloader {
public:
    Ref<display::Sprite> _buffer;
    Ref<display::Bitmap> _bmpBar;
    Ref<display::TextField> _text;
    Ref<display::Sprite> _logo;
    Ref<display::Sprite> _logoGlow;

    void construct(Float minDisplayTime = 0) { NxBasePreloader::construct(minDisplayTime); }

    void create() override;
    void destroy() override;
    void update(Float fraction) override;

private:
    Ref<display::Sprite> createLogo();
};
