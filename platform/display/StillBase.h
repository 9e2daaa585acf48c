#pragma once
// The frame's still base: its first draws, when they are the same as the last frame's, kept as
// a picture and copied back instead of drawn again. A menu's backdrop layers that stand still
// under moving ones cost a software rasteriser their full fill every frame; one copy of the
// window costs far less, and the pixels are those the draws would paint, since the copy is of
// what they painted.
//
// Each leading draw is described by the words of everything it reads (see GLRenderer): the
// frame's own words (target, size, clear colour, options) first. A frame compares its leading
// draws with the last frame's; where the two part, and the run of equal draws before that
// paints enough area to be worth it, the picture is taken. The frames after it skip those
// draws while they come with the same words, then copy the picture back; a draw that differs
// before the copy drops the picture, and the frame is walked again and drawn in full.
//
// Only the bookkeeping lives here; the renderer makes the GL calls.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace display {

class StillBase {
public:
    // What the renderer does with the draw it just described.
    enum class Step {
        Draw,         // draw it as usual
        Skip,         // it is in the kept picture
        RestoreFirst, // copy the kept picture back, then draw it
        TakeFirst,    // keep the picture painted so far, then draw it
        Abort,        // the kept picture no longer holds: walk the frame again without it
    };

    // Starts a frame with its own words; frame words that differ from the last frame's drop
    // the picture and the last frame's draws. enabled off: the frame is left alone.
    void beginFrame(const std::vector<uint64_t>& frameWords, bool enabled);
    // Starts the same frame again after Abort, with the picture dropped.
    void restart();
    // Whether draws are still being described this frame.
    bool active() const { return mode_ != Mode::Off; }
    // The next draw, by its words and the screen area it covers (0 when hidden).
    Step draw(const std::vector<uint64_t>& words, double area);
    // Anything else the frame does (a draw of another kind, a clip, the frame's end): no draw
    // after it is described. Skip is not returned.
    Step stop();
    // The picture was taken (after TakeFirst) or could not be: keep or forget it.
    void taken(bool ok);
    // Drops the picture, as when the GL objects holding it go.
    void drop();

    bool hasPicture() const { return picture_; }
    size_t pictureDraws() const { return keptEnds_.size(); }
    // Draws this frame skipped for the picture.
    size_t skipped() const { return skipped_; }
    // The least area, in stage areas, the run of still draws paints before it is kept. The
    // picture goes back as one copy of the framebuffer's memory where the driver can (see
    // GLRenderer::takeStill), far less than drawing half the stage's pixels from textures.
    static constexpr double kWorthAreas = 0.5;
    // Words a frame's leading draws may hold before the rest of the frame is left alone.
    static constexpr size_t kMaxWords = size_t{1} << 20;

private:
    enum class Mode { Off, Compare, Replace };
    bool sameAsLast(size_t index, const std::vector<uint64_t>& words) const;
    bool sameAsKept(size_t index, const std::vector<uint64_t>& words) const;
    Step compare(const std::vector<uint64_t>& words, double area);
    Step endCompare(bool allMatched);
    void keepRun(size_t count);

    Mode mode_ = Mode::Off;
    double stageArea_ = 1;
    std::vector<uint64_t> frameWords_;
    // This frame's leading draws, and the last frame's: words back to back, the end of each.
    std::vector<uint64_t> words_, lastWords_;
    std::vector<size_t> ends_, lastEnds_;
    // The area this frame's draws paint while they all match the last frame's.
    double area_ = 0;
    // The picture, and the draws it holds (filled when TakeFirst asks for it).
    bool picture_ = false;
    std::vector<uint64_t> keptWords_;
    std::vector<size_t> keptEnds_;
    size_t seen_ = 0, skipped_ = 0;
};

} // namespace display
