#pragma once
// The base of every game screen: before the screen's members are updated, the song clock
// becomes step and beat counters, with stepHit for every step passed and beatHit on every
// fourth; then the fractional beat from the tempo segments, the frame-rate counter's rainbow
// and the display frame-rate cap.

#include <string>
#include <vector>

#include "nexus/util/NxColor.h"
#include "source/Controls.h"
#include "ui/NxUIState.h"

class MusicBeatState : public NxUIState {
    RT_CLASS(MusicBeatState)

    Float lastBeat = 0; // curBeat before its last change
    Float lastStep = 0; // never changed here
    Int curStep = 0;
    Int curBeat = 0;
    Float curDecimalBeat = 0;
    std::vector<NxColor> array; // the rainbow, violet to red
    Int skippedFrames = 0;      // frames since the last rainbow colour

    // The next rainbow colour; the rainbow carries on across screens.
    static Int currentColor;

    // Null records take the default transitions.
    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);

    // Empties the tempo segments, applies the "fpsCap" setting and traces the in-transition's
    // region before the kit's create.
    void create() override;
    void update(Float elapsed) override;

    virtual void stepHit();
    virtual void beatHit();

    Int updateCurStep();
    void updateBeat();
    // Player one's controls, read anew each time.
    Ref<Controls> get_controls() const;
    // Opens the page in the browser; an address without "http://" or "https://" in front gets
    // "http://".
    void fancyOpenURL(const std::string& url);

protected:
    // curDecimalBeat from the song position through the tempo segments.
    virtual void updateDecimalBeat();

private:
    void updateRainbow();
    void updateFPSCap();
};
