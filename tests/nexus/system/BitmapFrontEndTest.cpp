// The graphics cache and the graphic factories: which key a request gets, which requests
// share a graphic, and when a graphic is destroyed.
#include <functional>

#include "nexus/NxSprite.h"
#include "nexus/graphics/NxBitmapClass.h"
#include "tests/nexus/GameHarness.h"
#include "tests/nexus/graphics/GraphicsFixture.h"

namespace {

using display::BitmapData;

class BitmapFrontEndTest : public GraphicsFixture {};

Ref<BitmapData> pixels(Int w = 4, Int h = 4, uint32_t color = 0xff00ff00) {
    return make<BitmapData>(w, h, true, color);
}

TEST_F(BitmapFrontEndTest, GeneratedAndUniqueKeys) {
    BitmapFrontEnd& cache = *NxG::bitmap;
    cache._lastUniqueKeyIndex = 0;
    EXPECT_EQ(cache.generateKey("S", std::nullopt), "S");
    EXPECT_EQ(cache.generateKey("S", "U"), "U");
    EXPECT_EQ(cache.generateKey(std::nullopt, std::nullopt), "pixels");

    NxGraphic::createGraphic(pixels(), "pixels");
    NxGraphic::createGraphic(pixels(), "K");
    EXPECT_EQ(cache.getUniqueKey(), "pixels1");
    EXPECT_EQ(cache._lastUniqueKeyIndex, 1);
    EXPECT_EQ(cache.getUniqueKey("K"), "K2"); // one counter for every base key
    EXPECT_EQ(cache.getUniqueKey("free"), "free");
    EXPECT_EQ(cache._lastUniqueKeyIndex, 2);
}

TEST_F(BitmapFrontEndTest, RequestsShareByKey) {
    auto white = NxGraphic::fromRectangle(16, 16, 0xffffffffu);
    EXPECT_EQ(white->key, "16x16:-1");
    EXPECT_EQ(NxGraphic::fromRectangle(16, 16, 0xffffffffu), white);
    EXPECT_EQ(NxG::bitmap->create(1, 1, 0xff000000u)->key, "1x1:-16777216");

    auto bitmap = pixels();
    auto fromPixels = NxGraphic::fromBitmapData(bitmap);
    EXPECT_EQ(fromPixels->key, "pixels");
    EXPECT_EQ(NxGraphic::fromBitmapData(bitmap), fromPixels);
    EXPECT_NE(NxGraphic::fromBitmapData(bitmap->clone()), fromPixels); // equal pixels never share

    auto pic = NxGraphic::fromAssetKey(kPic);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->assetsKey, kPic);
    EXPECT_EQ(pic->width, 64);
    EXPECT_EQ(NxG::bitmap->add(std::string(kPic)), pic);
    EXPECT_EQ(NxG::bitmap->add(pic), pic);

    auto copy = NxG::bitmap->add(pic, true);
    EXPECT_NE(copy, pic);
    EXPECT_NE(copy->bitmap, pic->bitmap);
    EXPECT_TRUE(copy->unique);
    EXPECT_EQ(copy->assetsKey, kPic);

    const size_t stored = NxG::bitmap->size();
    EXPECT_EQ(NxGraphic::fromAssetKey("assets/images/missing.png"), nullptr);
    EXPECT_EQ(NxGraphic::fromAssetKey("../outside.png"), nullptr); // refused ids are no assets
    EXPECT_EQ(NxG::bitmap->size(), stored);
}

// A unique request without a key of its own must not take the plain key: a later ordinary
// request for the same source would get the private copy and whatever was stamped on it.
TEST_F(BitmapFrontEndTest, UniqueRequestLeavesThePlainKeyFree) {
    auto own = NxGraphic::fromAssetKey(kPic, true);
    ASSERT_TRUE(own);
    EXPECT_NE(own->key, kPic);
    own->bitmap->setPixel32(0, 0, 0xffff0000);
    auto shared = NxGraphic::fromAssetKey(kPic);
    ASSERT_TRUE(shared);
    EXPECT_NE(shared, own);
    EXPECT_EQ(shared->bitmap->getPixel32(0, 0), 0xff102030u);

    auto rect = NxGraphic::fromRectangle(2, 2, 0xffffffffu, true);
    EXPECT_NE(rect->key, "2x2:-1");
    EXPECT_FALSE(rect->unique);
    EXPECT_NE(NxGraphic::fromRectangle(2, 2, 0xffffffffu), rect);

    // An explicit key keeps the plain rule: free, it is used as it is.
    EXPECT_EQ(NxGraphic::fromRectangle(1, 1, 0xffffffffu, true, "bg_graphic_")->key, "bg_graphic_");
    EXPECT_EQ(NxGraphic::fromRectangle(1, 1, 0xffffffffu, true, "bg_graphic_")->key,
              "bg_graphic_3"); // one counter: 1 and 2 went above
}

TEST_F(BitmapFrontEndTest, UseCountAndDestroyOnNoUse) {
    struct Case {
        const char* what;
        std::function<Ref<NxGraphic>()> make;
        std::function<void(NxGraphic&)> act;
        bool destroyed;
    };
    const Case cases[] = {
        {"uncached, count 0", [] { return NxGraphic::fromBitmapData(pixels(), false, std::nullopt, false); },
         [](NxGraphic& g) { g.set_useCount(0); }, true},
        {"cached, count back to 0", [] { return NxGraphic::fromRectangle(3, 3, 0xff0000ffu); },
         [](NxGraphic& g) {
             g.set_useCount(1);
             g.set_useCount(0);
         },
         true},
        {"persistent, count 0",
         [] {
             auto g = NxGraphic::fromRectangle(3, 3, 0xff0000ffu);
             g->persist = true;
             return g;
         },
         [](NxGraphic& g) { g.set_useCount(0); }, false},
        {"destroyOnNoUse false, count 0",
         [] {
             auto g = NxGraphic::fromRectangle(3, 3, 0xff0000ffu);
             g->set_destroyOnNoUse(false);
             return g;
         },
         [](NxGraphic& g) { g.set_useCount(0); }, false},
        {"destroyOnNoUse set true at count 0",
         [] {
             auto g = NxGraphic::fromRectangle(3, 3, 0xff0000ffu);
             g->_destroyOnNoUse = false;
             return g;
         },
         [](NxGraphic& g) { g.set_destroyOnNoUse(true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NxG::bitmap->reset();
        Ref<NxGraphic> g = c.make();
        const std::optional<std::string> key = g->key;
        c.act(*g);
        EXPECT_EQ(destroyed(g), c.destroyed);
        EXPECT_EQ(g->bitmap->disposed(), c.destroyed);
        if (key) {
            EXPECT_EQ(NxG::bitmap->hasGraphic(*key), !c.destroyed);
        }
    }
    auto uncached = NxGraphic::fromBitmapData(pixels(), false, std::nullopt, false);
    EXPECT_EQ(uncached->key, std::nullopt);
    EXPECT_EQ(NxG::bitmap->size(), 0u);
}

TEST_F(BitmapFrontEndTest, RemovalRules) {
    auto negative = NxGraphic::fromRectangle(5, 5, 0xff000001u);
    negative->_useCount = -1;
    auto used = NxGraphic::fromRectangle(5, 5, 0xff000002u);
    used->set_useCount(1);
    auto kept = NxGraphic::fromRectangle(5, 5, 0xff000003u);
    kept->persist = true;

    NxG::bitmap->removeIfNoUse(negative); // only an exact 0 qualifies
    EXPECT_FALSE(destroyed(negative));
    NxG::bitmap->clearCache();
    EXPECT_TRUE(destroyed(negative));
    EXPECT_FALSE(NxG::bitmap->hasGraphic("5x5:-16777215"));
    EXPECT_FALSE(destroyed(used));
    EXPECT_FALSE(destroyed(kept));
    EXPECT_EQ(NxG::bitmap->keys(), (std::vector<std::string>{"5x5:-16777214", "5x5:-16777213"}));

    NxG::bitmap->getUniqueKey(*used->key);
    const Int counter = NxG::bitmap->_lastUniqueKeyIndex;
    NxG::bitmap->reset();
    EXPECT_TRUE(destroyed(used));
    EXPECT_TRUE(destroyed(kept));
    EXPECT_EQ(NxG::bitmap->size(), 0u);
    EXPECT_EQ(NxG::bitmap->_lastUniqueKeyIndex, counter);

    // remove also drops the asset store's cached bitmap of the same id.
    display::Assets::getBitmapData(kPic, true);
    ASSERT_TRUE(display::Assets::cache.hasBitmapData(kPic));
    auto pic = NxGraphic::fromAssetKey(kPic);
    NxG::bitmap->remove(pic);
    EXPECT_FALSE(display::Assets::cache.hasBitmapData(kPic));
    EXPECT_FALSE(NxG::bitmap->hasGraphic(kPic));
    EXPECT_EQ(pic->width, 64); // the last size stays readable
    pic->destroy();            // a second destroy is harmless
    pic->set_useCount(0);      // as is a holder letting go afterwards
    EXPECT_TRUE(pic->bitmap->disposed());
}

// A sprite dropped without being destroyed never gives its use back; at the switch its graphic
// goes all the same once nothing holds it, a text's graphic under its unique key included.
TEST_F(BitmapFrontEndTest, ASwitchDestroysWhatOnlyTheCacheHoldsWhateverItsCount) {
    const auto sprite = [](const std::string& key) {
        auto s = make<NxSprite>();
        s->makeGraphic(8, 8, 0xff102030u, false, key);
        return s;
    };
    Ref<NxSprite> kept = sprite("kept");
    Ref<NxSprite> dropped = sprite("dropped");
    Ref<NxSprite> text = sprite(NxG::bitmap->getUniqueKey(std::string("text")));
    const std::weak_ptr<NxGraphic> droppedGraphic = dropped->graphic, textGraphic = text->graphic;
    ASSERT_EQ(dropped->graphic->get_useCount(), 1);
    dropped = nullptr;
    text = nullptr;
    ASSERT_EQ(NxG::bitmap->size(), 3u);
    ASSERT_FALSE(droppedGraphic.expired()) << "the cache holds it";

    NxG::bitmap->clearCache();
    EXPECT_TRUE(droppedGraphic.expired());
    EXPECT_TRUE(textGraphic.expired());
    EXPECT_EQ(NxG::bitmap->keys(), std::vector<std::string>{"kept"});
    EXPECT_FALSE(kept->graphic->bitmap->disposed()) << "a graphic in use stays";
}

TEST_F(BitmapFrontEndTest, FindKeyForBitmapIsByIdentity) {
    auto bitmap = pixels();
    auto g = NxGraphic::fromBitmapData(bitmap, false, "mine");
    EXPECT_EQ(NxG::bitmap->findKeyForBitmap(bitmap), "mine");
    EXPECT_EQ(NxG::bitmap->findKeyForBitmap(bitmap->clone()), std::nullopt);
    g->assetsKey = "somewhere";
    auto again = NxGraphic::fromBitmapData(bitmap, false, "other");
    EXPECT_EQ(again->assetsKey, "somewhere"); // the source is remembered from the holder
}

TEST_F(BitmapFrontEndTest, EmbeddedBitmapClasses) {
    NxBitmapClass::add("test.Blue", [] { return pixels(2, 3, 0xff0000ff); });
    auto blue = NxGraphic::fromClass("test.Blue");
    ASSERT_TRUE(blue);
    EXPECT_EQ(blue->key, "test.Blue");
    EXPECT_EQ(blue->assetsClass, "test.Blue");
    EXPECT_EQ(NxGraphic::fromClass("test.Blue"), blue);

    // Reload from the class: a stamped pixel comes back as the class draws it.
    blue->bitmap->setPixel32(0, 0, 0);
    NxG::bitmap->onAssetsReload();
    EXPECT_EQ(blue->bitmap->getPixel32(0, 0), 0xff0000ffu);

    // A class whose construction gives no bitmap, or no class at all, gives no graphic.
    NxBitmapClass::add("test.Nothing", [] { return Ref<BitmapData>(); });
    const size_t stored = NxG::bitmap->size();
    EXPECT_EQ(NxGraphic::fromClass("test.Nothing"), nullptr);
    EXPECT_EQ(NxGraphic::fromClass("test.Nothing", false, std::nullopt, false), nullptr);
    EXPECT_EQ(NxGraphic::fromClass("test.Unknown"), nullptr);
    EXPECT_EQ(NxG::bitmap->size(), stored);
}

TEST_F(BitmapFrontEndTest, AssetReloadAndContext) {
    auto pic = NxGraphic::fromAssetKey(kPic);
    auto old = pic->bitmap;
    pic->set_bitmap(nullptr); // ignored
    EXPECT_EQ(pic->bitmap, old);
    NxG::bitmap->onContext(); // nothing is dumped on this platform
    EXPECT_EQ(pic->bitmap, old);
    NxG::bitmap->onAssetsReload();
    EXPECT_NE(pic->bitmap, old);
    EXPECT_EQ(pic->bitmap->getPixel32(1, 1), 0xff102030u);
}

// The game loop drives the cache: a switch drops what nobody keeps, a resize re-uploads what
// was dumped, a change of the asset libraries reloads from the sources, a game reset empties it.
TEST_F(BitmapFrontEndTest, TheGameLoopClearsReloadsAndResetsIt) {
    GameHarness h;
    h.start(&NxState::staticClass());
    auto kept = NxGraphic::fromBitmapData(pixels(), false, std::string("kept"));
    kept->persist = true;
    NxGraphic::fromBitmapData(pixels(), false, std::string("dropped"));
    auto holder = make<NxSprite>();
    holder->loadGraphic(rt::Dynamic(pixels()), false, 0, 0, false, std::string("held"));
    auto pic = NxGraphic::fromAssetKey(kPic);
    pic->persist = true;

    NxG::switchState(make<NxState>());
    h.frameAt(0);
    EXPECT_TRUE(NxG::bitmap->hasGraphic("kept"));
    EXPECT_TRUE(NxG::bitmap->hasGraphic("held")) << "in use";
    EXPECT_FALSE(NxG::bitmap->hasGraphic("dropped"));

    auto old = pic->bitmap;
    pic->isDumped = true;
    h.stage->onResize(640, 360);
    EXPECT_NE(pic->bitmap, old) << "uploaded again";
    EXPECT_FALSE(pic->isDumped);
    old = pic->bitmap;
    display::Assets::registerLibrary("other", make<display::AssetLibrary>());
    EXPECT_NE(pic->bitmap, old) << "reloaded from its asset";
    EXPECT_EQ(pic->bitmap->getPixel32(1, 1), 0xff102030u);

    h.game->_resetGame = true;
    h.frameAt(20);
    EXPECT_EQ(NxG::bitmap->size(), 0u) << "a game reset destroys every graphic";
    holder->destroy();
}

} // namespace
