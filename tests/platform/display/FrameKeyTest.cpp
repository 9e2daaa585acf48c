// A frame's key is compared with the last one while it is made: it must say "same" exactly when
// every word is the same and there are as many, and whatever it says, the next frame must be
// compared with this frame's words, not with an older or half-written key.

#include <gtest/gtest.h>

#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/FrameKey.h"
#include "platform/display/Sprite.h"

using namespace display;

namespace {

bool frame(FrameKey& key, const std::vector<uint64_t>& words) {
    key.begin();
    for (uint64_t w : words)
        key.add(w);
    return key.finish();
}

} // namespace

TEST(FrameKey, SameOnlyForTheSameWordsAndTheNextFrameMeetsThisOne) {
    struct Case {
        const char* name;
        std::vector<uint64_t> last, now;
    };
    const Case cases[] = {
        {"unchanged", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"first word", {1, 2, 3, 4}, {9, 2, 3, 4}},
        {"middle word", {1, 2, 3, 4}, {1, 2, 9, 4}},
        {"last word", {1, 2, 3, 4}, {1, 2, 3, 9}},
        {"ends early", {1, 2, 3, 4}, {1, 2}},
        {"goes on", {1, 2}, {1, 2, 3, 4}},
        {"empty after words", {1, 2}, {}},
        {"words after empty", {}, {1}},
        {"both empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameKey key;
        EXPECT_EQ(frame(key, c.last), c.last.empty()) << "a new key matches only an empty frame";
        EXPECT_EQ(frame(key, c.now), c.now == c.last);
        EXPECT_EQ(key.size(), c.now.size());
        // The next frame is compared with this one's words.
        EXPECT_TRUE(frame(key, c.now));
        EXPECT_EQ(frame(key, c.last), c.now == c.last);
    }
}

TEST(FrameKey, ForgottenKeyMatchesNothingButAnEmptyFrame) {
    FrameKey key;
    frame(key, {5, 6, 7});
    key.forget();
    EXPECT_FALSE(frame(key, {5, 6, 7}));
    EXPECT_TRUE(frame(key, {5, 6, 7}));
}

// Colour transforms are written short when they leave colours alone; each one that does not
// must still give its own key, whichever of its values differs.
TEST(FrameKey, EveryColourTransformValueCounts) {
    const double values[][8] = {
        {1, 1, 1, 1, 0, 0, 0, 0},  {0.5, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 0.5, 0, 0, 0, 0},
        {1, 1, 1, 1, 0, 0, 0, 16}, {1, 1, 1, 1, 0, 0, 16, 0},  {0.5, 1, 1, 1, 0, 0, 16, 0},
    };
    const size_t n = sizeof values / sizeof values[0];
    auto sprite = make<Sprite>();
    auto frameWith = [&](FrameKey& key, const double* v) {
        sprite->setColorTransformValue(*make<ColorTransform>(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
        key.begin();
        key.addObject(*sprite);
        return key.finish();
    };
    for (size_t last = 0; last < n; ++last)
        for (size_t now = 0; now < n; ++now) {
            FrameKey key;
            frameWith(key, values[last]);
            EXPECT_EQ(frameWith(key, values[now]), last == now) << last << " then " << now;
        }
}
