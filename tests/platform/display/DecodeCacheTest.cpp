// Decoded files kept by their bytes: the store's own rules (exact keys, budget, order of
// letting go), and what a load through it must never show: a change made to one loaded
// bitmap in another load of the file, or the old decode of a file whose bytes changed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/DecodeCache.h"
#include "platform/display/Rectangle.h"
#include "platform/display/Sound.h"
#include "tests/platform/display/OggFixture.h"
#include "tests/support/TempDir.h"

using display::BitmapData;
using display::DecodeCache;
using display::Sound;

namespace {

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

std::shared_ptr<const void> result(int tag) {
    return std::make_shared<const int>(tag);
}

int tagOf(const std::shared_ptr<const void>& found) {
    return found ? *std::static_pointer_cast<const int>(found) : -1;
}

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A w × h image whose pixels all differ from those of another seed.
Ref<BitmapData> pattern(Int w, Int h, std::uint32_t seed) {
    auto bd = make<BitmapData>(w, h, true, 0);
    for (Int y = 0; y < h; ++y)
        for (Int x = 0; x < w; ++x)
            bd->setPixel32(x, y,
                           (static_cast<std::uint32_t>(x * 31 + y * 17) * 2654435761u + seed) | 0x01000000u);
    return bd;
}

} // namespace

TEST(DecodeCache, FindsOnlyTheSameBytesAndLetsGoOfTheLeastRecentlyUsedFirst) {
    DecodeCache cache(100);
    const auto a = bytesOf({1, 2, 3, 4}), b = bytesOf({1, 2, 3, 5}), empty = bytesOf({});
    cache.keep(a, result(1), 10);
    cache.keep(empty, result(2), 10);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int tag;
    };
    const Case cases[] = {
        {"the same bytes", a, 1},
        {"one byte differs", b, -1},
        {"a prefix", bytesOf({1, 2, 3}), -1},
        {"longer", bytesOf({1, 2, 3, 4, 0}), -1},
        {"an empty file", empty, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tagOf(cache.find(c.bytes)), c.tag);
    }
    EXPECT_EQ(cache.heldBytes(), 10u + 4u + 10u); // each result's cost with its file's bytes

    // Kept again: replaced, not held twice.
    cache.keep(a, result(3), 20);
    EXPECT_EQ(tagOf(cache.find(a)), 3);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.heldBytes(), 24u + 10u);

    // Over the budget: the least recently used goes first; a find counts as a use.
    cache.keep(b, result(4), 30); // a 24, empty 10, b 34: 68
    EXPECT_EQ(tagOf(cache.find(empty)), 2);
    cache.keep(bytesOf({9}), result(5), 40); // 109 > 100: a, the least recently used, goes
    EXPECT_EQ(tagOf(cache.find(a)), -1);
    EXPECT_EQ(tagOf(cache.find(b)), 4);
    EXPECT_EQ(tagOf(cache.find(empty)), 2);
    EXPECT_LE(cache.heldBytes(), 100u);

    // A result larger than the budget is not kept, and does not push the others out.
    cache.keep(bytesOf({7}), result(6), 1000);
    EXPECT_EQ(tagOf(cache.find(bytesOf({7}))), -1);
    EXPECT_EQ(cache.size(), 3u);
    // Nor is one whose cost is near the top of the range (its sum with the bytes would wrap).
    cache.keep(bytesOf({8}), result(7), UINT64_MAX);
    EXPECT_EQ(tagOf(cache.find(bytesOf({8}))), -1);

    // A smaller budget lets go at once; clear() forgets all.
    cache.setBudget(50);
    EXPECT_LE(cache.heldBytes(), 50u);
    EXPECT_EQ(tagOf(cache.find(empty)), 2) << "the most recently used stays";
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.heldBytes(), 0u);
    EXPECT_EQ(tagOf(cache.find(empty)), -1);
}

// At each screen switch a result that nothing used since the switch before goes: one held
// elsewhere (or found again) in between stays, whatever the budget would allow.
TEST(DecodeCache, AtEachSwitchLetsGoOfWhatNothingUsedSinceTheSwitchBefore) {
    struct Kept {
        std::shared_ptr<int> data;
    };
    const DecodeCache::HeldElsewhere shared = [](const void* kept) {
        return static_cast<const Kept*>(kept)->data.use_count() > 1;
    };
    DecodeCache cache(1000);
    const auto held = bytesOf({1}), found = bytesOf({2}), idle = bytesOf({3}), noProbe = bytesOf({4});
    std::shared_ptr<int> user = std::make_shared<int>(1);
    cache.keep(held, std::make_shared<const Kept>(Kept{user}), 10, shared);
    cache.keep(found, std::make_shared<const Kept>(Kept{std::make_shared<int>(2)}), 10, shared);
    cache.keep(idle, std::make_shared<const Kept>(Kept{std::make_shared<int>(3)}), 10, shared);
    cache.keep(noProbe, result(4), 10);

    EXPECT_EQ(cache.releaseUnused(), 0u) << "the first switch only marks what is unused";
    EXPECT_TRUE(cache.find(found));
    EXPECT_EQ(cache.releaseUnused(), 2u);
    EXPECT_FALSE(cache.find(idle));
    EXPECT_FALSE(cache.find(noProbe));
    EXPECT_EQ(cache.heldBytes(), 22u);

    EXPECT_EQ(cache.releaseUnused(), 1u) << "found once, then unused for two switches";
    EXPECT_FALSE(cache.find(found));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cache.releaseUnused(), 0u) << "held elsewhere";
    user.reset();
    EXPECT_EQ(cache.releaseUnused(), 0u);
    EXPECT_EQ(cache.releaseUnused(), 1u);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.heldBytes(), 0u);
}

// What the image and sound loads keep counts as used while a load shares it, a bitmap or a
// sound; a bitmap written since has pixels of its own.
TEST(DecodeCache, ALoadsDecodeStaysWhileALoadSharesIt) {
    testsupport::TempDir temp;
    struct Case {
        const char* what;
        std::string file;
        DecodeCache& cache;
        std::function<std::shared_ptr<const void>()> load; // what holds the load's decode
    };
    const std::string small = (temp.path() / "small.png").string(),
                      large = (temp.path() / "large.png").string(),
                      tone = (temp.path() / "tone.ogg").string();
    write(small, pattern(40, 40, 1)->encodePNG());
    write(large, pattern(600, 600, 2)->encodePNG());
    write(tone,
          fixture::encodeOgg(4410, 44100, 2, [](long f, int c) { return 0.5f * std::sin(0.05f * f + c); }));
    const auto bitmap = [](const std::string& file) {
        return [file]() -> std::shared_ptr<const void> {
            Ref<BitmapData> loaded = BitmapData::fromPNGFile(file);
            loaded->getPixel32(0, 0); // a decode on a worker is kept once it is done
            return loaded;
        };
    };
    const Case cases[] = {
        {"a small image", small, BitmapData::decodedFiles(), bitmap(small)},
        {"an image decoded on a worker", large, BitmapData::decodedFiles(), bitmap(large)},
        {"a sound", tone, Sound::decodedFiles(),
         [&] { return std::shared_ptr<const void>(Sound::fromFile(tone)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.cache.clear();
        std::shared_ptr<const void> loaded = c.load();
        ASSERT_EQ(c.cache.size(), 1u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.cache.releaseUnused(), 0u);
        loaded = c.load(); // the first load let go of, the second shares the kept decode
        EXPECT_EQ(c.cache.releaseUnused(), 0u);
        loaded = nullptr;
        EXPECT_EQ(c.cache.releaseUnused(), 0u);
        EXPECT_EQ(c.cache.releaseUnused(), 1u);
        EXPECT_EQ(c.cache.size(), 0u);
    }

    // A bitmap written after its load has pixels of its own: the kept decode is unused.
    BitmapData::decodedFiles().clear();
    Ref<BitmapData> written = BitmapData::fromPNGFile(small);
    written->setPixel32(0, 0, 0xff00ff00);
    EXPECT_EQ(BitmapData::decodedFiles().releaseUnused(), 0u);
    EXPECT_EQ(BitmapData::decodedFiles().releaseUnused(), 1u);
}

// Small images decode at once, large ones on a worker: both kinds of load through the store.
TEST(DecodeCache, ALoadedBitmapNeverShowsAnotherLoadsChangesOrAnOldFile) {
    testsupport::TempDir temp;
    BitmapData::decodedFiles().clear();
    for (const Int size : {40, 600}) {
        SCOPED_TRACE(size);
        const std::string file = (temp.path() / ("image" + std::to_string(size) + ".png")).string();
        const auto first = pattern(size, size, 1), second = pattern(size, size, 2);
        write(file, first->encodePNG());

        auto a = BitmapData::fromPNGFile(file);
        auto b = BitmapData::fromPNGFile(file);
        ASSERT_EQ(b->width, size);
        EXPECT_EQ(std::memcmp(b->pixels(), first->pixels(), sizeof(std::uint32_t) * size * size), 0);
        EXPECT_NE(a->serial(), b->serial());

        // A change to one load, by each kind of write, is seen there alone.
        a->setPixel32(0, 0, 0xff00ff00);
        b->fillRect(*make<display::Rectangle>(1, 1, 2, 2), 0xff0000ff);
        auto c = BitmapData::fromPNGFile(file);
        c->mutablePixels()[size * size - 1] = 0xffffffff;
        c->touch();
        EXPECT_EQ(a->getPixel32(0, 0), 0xff00ff00u);
        EXPECT_EQ(b->getPixel32(0, 0), first->getPixel32(0, 0));
        EXPECT_EQ(b->getPixel32(1, 1), 0xff0000ffu);
        EXPECT_EQ(a->getPixel32(1, 1), first->getPixel32(1, 1));
        EXPECT_EQ(c->getPixel32(0, 0), first->getPixel32(0, 0));
        EXPECT_EQ(c->getPixel32(size - 1, size - 1), 0xffffffffu);
        EXPECT_EQ(a->getPixel32(size - 1, size - 1), first->getPixel32(size - 1, size - 1));
        auto d = BitmapData::fromPNGFile(file);
        EXPECT_EQ(std::memcmp(d->pixels(), first->pixels(), sizeof(std::uint32_t) * size * size), 0);
        // The bounds worked out with the first decode are those of a fresh one.
        EXPECT_EQ(d->contentBounds().x1, size);
        d->fillRect(*d->get_rect(), 0);
        EXPECT_TRUE(d->contentBounds().empty());
        EXPECT_FALSE(BitmapData::fromPNGFile(file)->contentBounds().empty());

        // The file rewritten in place, at the same size: its new pixels.
        write(file, second->encodePNG());
        auto e = BitmapData::fromPNGFile(file);
        EXPECT_EQ(std::memcmp(e->pixels(), second->pixels(), sizeof(std::uint32_t) * size * size), 0);
    }

    // A clone shares the pixels until either is written.
    auto original = pattern(30, 20, 3);
    auto copy = original->clone();
    copy->setPixel32(2, 2, 0xff123456);
    original->setPixel32(3, 3, 0xff654321);
    EXPECT_EQ(original->getPixel32(2, 2), pattern(30, 20, 3)->getPixel32(2, 2));
    EXPECT_EQ(copy->getPixel32(3, 3), pattern(30, 20, 3)->getPixel32(3, 3));
    EXPECT_EQ(copy->getPixel32(2, 2), 0xff123456u);
    EXPECT_EQ(original->getPixel32(3, 3), 0xff654321u);
}

TEST(DecodeCache, ASoundFileLoadedAgainSharesItsSamplesUntilItsBytesChange) {
    testsupport::TempDir temp;
    Sound::decodedFiles().clear();
    const std::string file = (temp.path() / "tone.ogg").string();
    const auto tone = [](float pitch) {
        return fixture::encodeOgg(
            4410, 44100, 2, [pitch](long f, int c) { return 0.5f * std::sin(pitch * f + c); }, "Tone", "Us");
    };
    write(file, tone(0.05f));
    auto a = Sound::fromFile(file);
    auto b = Sound::fromFile(file);
    ASSERT_TRUE(a->pcm());
    EXPECT_EQ(a->pcm(), b->pcm());
    EXPECT_EQ(b->length, a->length);
    EXPECT_EQ(b->id3.songName, std::optional<std::string>("Tone"));
    EXPECT_EQ(b->id3.artist, std::optional<std::string>("Us"));
    b->close(); // one sound let go of leaves the other's samples alone
    EXPECT_TRUE(a->pcm());

    write(file, tone(0.07f));
    auto c = Sound::fromFile(file);
    EXPECT_NE(c->pcm(), a->pcm());
    EXPECT_NE(c->pcm()->samples, a->pcm()->samples);
    EXPECT_EQ(c->pcm()->samples, Sound::fromBytes(tone(0.07f))->pcm()->samples);

    // A file that fails to decode is not kept: it fails again.
    write(file, {'O', 'g', 'g', 'S', 0});
    EXPECT_THROW(Sound::fromFile(file), display::Error);
    EXPECT_THROW(Sound::fromFile(file), display::Error);
}
