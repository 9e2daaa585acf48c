#pragma once
// The start-up caching screen: decodes the character images and the songs' audio ahead of
// play while a logo and a "Loading..." text fade in with the progress, then goes on to the
// title screen. No screen opens it; it is reached only by its registered name.
//
// One worker decodes (PNG files into bitmaps, OGG files into sounds) and queues the results;
// the game thread makes the graphics, fills bitmapData and the asset cache, draws the
// progress from the worker's count and asks for the switch once, after the last result. A
// missing folder or a file that cannot be decoded is traced and counted as done.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/text/NxText.h"
#include "source/MusicBeatState.h"

template <class Result> class CacheWork;

class Caching : public MusicBeatState {
    RT_CLASS(Caching)

    Int toBeDone = 0;    // character images plus song folders
    Int done = 0;        // finished so far, as the worker counts them; the bar follows it
    Bool loaded = false; // every result has been taken in
    Ref<NxText> text;
    Ref<NxSprite> veskLogo;
    std::vector<std::string> images; // file names in the characters folder, ".png" only
    std::vector<std::string> music;  // every entry of the songs folder

    // Character images by atlas name, kept for the run; read by characters while the setting
    // "cacheImages" is on. Empty until a caching screen has run; each run starts it afresh.
    static std::map<std::string, Ref<NxGraphic>> bitmapData;

    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);

    void create() override;
    void update(Float elapsed) override;
    void destroy() override;

    // Lists the work and starts the worker.
    void cache();

    // What the worker hands over for one entry.
    struct Decoded;

private:
    std::shared_ptr<CacheWork<std::shared_ptr<Decoded>>> work;
    Int taken = 0; // results taken in
    bool switchRequested = false;

    void takeIn(Decoded& result);
    void showProgress();
};
