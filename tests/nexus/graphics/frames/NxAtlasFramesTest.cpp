// The atlas readers: XML SubTexture attributes, packer lines, reuse per image, errors, and
// the generated pack's character atlases read whole.
#include <fstream>
#include <set>
#include <sstream>

#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "runtime/Error.h"
#include "runtime/Xml.h"
#include "tests/nexus/graphics/GraphicsFixture.h"
#include "tests/support/LargestAllocation.h"

namespace {

// Descriptions are built inline and images in memory, so most cases need no files. The readers
// keep their result on the image's graphic, which decides whether a test wants a new bitmap or the
// same one again.
class NxAtlasFramesTest : public GraphicsFixture {
protected:
    // A new bitmap on each call, and so no collection from an earlier read. Tests about reuse must
    // keep one in a variable instead.
    static Ref<display::BitmapData> image() { return make<display::BitmapData>(128, 128); }

    // The image is handed to the reader separately, so the imagePath needs no file behind it.
    static std::string atlas(const std::string& subTextures) {
        return "<?xml version=\"1.0\"?><TextureAtlas imagePath=\"x.png\">" + subTextures + "</TextureAtlas>";
    }

    // Returns an empty string when nothing is thrown, so a comparison with "" tells success from
    // failure. Only rt::Error is caught; any other exception leaves the helper and fails the test.
    static std::string errorOf(const std::function<void()>& read) {
        try {
            read();
        } catch (const rt::Error& e) {
            return e.message();
        }
        return "";
    }
};

TEST_F(NxAtlasFramesTest, SubTextureAttributes) {
    const std::string base = R"(name="idle0000" x="10" y="20" width="30" height="40")";
    const std::string trim = R"( frameX="-5" frameY="-6" frameWidth="50" frameHeight="60")";
    struct Case {
        const char* what;
        std::string subTextures;
        Int angle;
        Float offsetX, offsetY, sourceW, sourceH;
        Float x = 10;
    };
    // A trim offset is the negated frameX and frameY, and frameWidth and frameHeight give the
    // source size: -5, -6, 50, 60 become 5, 6 and 50 x 60. A rotated frame keeps its 30 x 40
    // rectangle on the sheet but has angle -90. Its source size turns to 40 x 30 only when no trim
    // states one. Only the exact text "true" rotates. For -2.7 the fraction goes first, giving -2
    // and then 2, where rounding down would give 3.
    const Case cases[] = {
        {"plain", "<SubTexture " + base + "/>", 0, 0, 0, 30, 40},
        {"trimmed", "<SubTexture " + base + trim + "/>", 0, 5, 6, 50, 60},
        {"rotated", "<SubTexture " + base + R"( rotated="true"/>)", -90, 0, 0, 40, 30},
        {"rotated and trimmed", "<SubTexture " + base + trim + R"( rotated="true"/>)", -90, 5, 6, 50, 60},
        {"rotated True", "<SubTexture " + base + R"( rotated="True"/>)", 0, 0, 0, 30, 40},
        {"rotated 1", "<SubTexture " + base + R"( rotated="1"/>)", 0, 0, 0, 30, 40},
        {"fraction cut before the sign turns",
         "<SubTexture " + base + R"( frameX="-2.7" frameY="0" frameWidth="30" frameHeight="40"/>)", 0, 2, 0,
         30, 40},
        {"first of a repeated name",
         "<SubTexture " + base + R"(/><SubTexture name="idle0000" x="50" y="20" width="30" height="40"/>)", 0,
         0, 0, 30, 40},
        {"deeper and other elements ignored",
         "<Other/><SubTexture " + base +
             R"(><SubTexture name="deep" x="0" y="0" width="1" height="1"/></SubTexture>)",
         0, 0, 0, 30, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own image: with a shared one, every case after the first would get
        // back the first case's frames.
        auto frames = NxAtlasFrames::fromSparrow(image(), atlas(c.subTextures));
        ASSERT_TRUE(frames);
        ASSERT_EQ(frames->frames->size(), 1u);
        const Ref<NxFrame>& f = frames->frames->front();
        EXPECT_EQ(f->name, "idle0000");
        EXPECT_EQ(frames->framesHash->at("idle0000"), f);
        // The repeated name relies on this too: x is 10 from the first element, not 50 from the
        // second.
        EXPECT_EQ(f->frame->x, c.x);
        EXPECT_EQ(f->frame->y, 20);
        EXPECT_EQ(f->frame->width, 30);
        EXPECT_EQ(f->frame->height, 40);
        EXPECT_EQ(f->angle, c.angle);
        EXPECT_EQ(f->offset->x, c.offsetX);
        EXPECT_EQ(f->offset->y, c.offsetY);
        EXPECT_EQ(f->sourceSize->x, c.sourceW);
        EXPECT_EQ(f->sourceSize->y, c.sourceH);
    }
}

TEST_F(NxAtlasFramesTest, OneCollectionPerImage) {
    auto bitmap = image();
    addText("assets/images/a.xml",
            atlas(R"(<SubTexture name="a" x="0" y="0" width="8" height="8" flipX="true"/>)"));
    // The description may be an asset id or the XML text itself; both forms reach the same
    // collection below.
    auto first = NxAtlasFrames::fromSparrow(bitmap, "assets/images/a.xml"); // an asset id
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->frames->front()->flipX);
    // The bitmap already has its atlas, so this description is not used: the result is the first
    // collection, still with one frame.
    auto second = NxAtlasFrames::fromSparrow(
        bitmap, atlas(R"(<SubTexture name="b" x="0" y="0" width="1" height="1"/>)"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->frames->size(), 1u);
    // A missing description is fine for an image whose atlas was read before. An image without one
    // gives null, as does an image that cannot be found.
    EXPECT_EQ(NxAtlasFrames::fromSparrow(bitmap, std::nullopt), first);
    EXPECT_EQ(NxAtlasFrames::fromSparrow(image(), std::nullopt), nullptr);
    EXPECT_EQ(NxAtlasFrames::fromSparrow(std::string("assets/images/none.png"), atlas("")), nullptr);
}

TEST_F(NxAtlasFramesTest, PackerLines) {
    // Blank lines at the start and end of the text add nothing, while one in the middle makes a
    // frame with an empty name. Splitting "1  2 3 4" at single spaces gives 1, empty, 2, 3, 4; the
    // first four are used, so the 4 is dropped. On the last line, whatever follows the second "="
    // is ignored.
    auto frames = NxAtlasFrames::fromSpriteSheetPacker(
        image(), "\n\narrow = 0 0 32 32\r\ntwo=1  2 3 4\r\n\n= 9 9 9 9\nlast = 5 6 7 8 = 1 1 1 1\n\n");
    ASSERT_TRUE(frames);
    std::vector<std::pair<std::string, std::vector<Float>>> read;
    for (const auto& f : *frames->frames)
        read.push_back({*f->name, {f->frame->x, f->frame->y, f->frame->width, f->frame->height}});
    const std::vector<std::pair<std::string, std::vector<Float>>> expected = {
        {"arrow", {0, 0, 32, 32}},
        {"two", {1, 0, 2, 3}}, // two spaces: an empty token reads as 0
        {"", {0, 0, 0, 0}},    // an empty line; the later "= 9 9 9 9" finds its name taken
        {"last", {5, 6, 7, 8}},
    };
    EXPECT_EQ(read, expected);
}

TEST_F(NxAtlasFramesTest, Errors) {
    EXPECT_EQ(errorOf([] {
                  NxAtlasFrames::fromSparrow(image(),
                                             atlas(R"(<SubTexture name="a" y="0" width="1" height="1"/>)"));
              }),
              "SubTexture is missing attribute x");
    EXPECT_EQ(errorOf([] {
                  // The trim attributes belong together: once frameX is present, the others are
                  // required and frameY is the first found missing.
                  NxAtlasFrames::fromSparrow(
                      image(),
                      atlas(R"(<SubTexture name="a" x="0" y="0" width="1" height="1" frameX="1"/>)"));
              }),
              "SubTexture is missing attribute frameY");
    EXPECT_NE(errorOf([] { NxAtlasFrames::fromSparrow(image(), "<a><b></a>"); }), "");
    // The id of a missing asset is read as text: no element, and the error names it.
    const std::string missing =
        errorOf([] { NxAtlasFrames::fromSparrow(image(), "assets/images/missing.xml"); });
    EXPECT_NE(missing.find("assets/images/missing.xml"), std::string::npos) << missing;
    EXPECT_NE(errorOf([] { NxAtlasFrames::fromSparrow(image(), "../../etc/passwd"); }), "");
}

// A frame size read from an atlas is what effects, trails and stamps later allocate: a tiny
// description that names a huge frame on a tiny image is refused as it is read, and reading it
// allocates nothing large. The fixture is also a seed of the atlas fuzz target.
TEST_F(NxAtlasFramesTest, AHugeFrameOnASmallImageIsRefusedWithBoundedMemory) {
    std::ifstream file(std::string(TUVOLO_FIXTURES) + "/nexus/atlas/hostile_frame_size.xml");
    std::stringstream fixture;
    fixture << file.rdbuf();
    // A file that failed to open would read as empty text, and the first case would then test
    // nothing.
    ASSERT_FALSE(fixture.str().empty());
    struct Case {
        const char* what;
        std::string description;
        Bool packer = false;
    } cases[] = {
        {"trimmed to 16384 x 16384 (the fixture)", fixture.str()},
        {"untrimmed, wide", atlas(R"(<SubTexture name="w" x="0" y="0" width="1e9" height="1"/>)")},
        {"untrimmed, NaN", atlas(R"(<SubTexture name="n" x="0" y="0" width="nan" height="1"/>)")},
        {"rotated", atlas(R"(<SubTexture name="r" x="0" y="0" width="1" height="9000" rotated="true"/>)")},
        {"packer", "big = 0 0 16384 16384", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and before the read, so it measures that case alone.
        testsupport::LargestAllocation watch;
        const std::string error = errorOf([&] {
            auto one = make<display::BitmapData>(1, 1);
            if (c.packer)
                NxAtlasFrames::fromSpriteSheetPacker(one, c.description);
            else
                NxAtlasFrames::fromSparrow(one, c.description);
        });
        EXPECT_NE(error.find("is larger than its image allows"), std::string::npos) << error;
        if (watch.available()) {
            // The bound is 1 MiB. A 16384 x 16384 bitmap at four bytes a pixel would take 1 GiB,
            // so even one such allocation stands out.
            EXPECT_LT(watch.bytes(), size_t{1} << 20);
        }
    }
    // The trim a frame's offset gives is allowed: a small sprite cut out of a large canvas.
    auto trimmed = NxAtlasFrames::fromSparrow(
        make<display::BitmapData>(16, 16),
        atlas(R"(<SubTexture name="t" x="0" y="0" width="10" height="10" frameX="-200" frameY="-200" )"
              R"(frameWidth="400" frameHeight="400"/>)"));
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->frames->front()->sourceSize->x, 400);
    // So is a blank frame trimmed to one pixel that keeps a character's size.
    auto blank = NxAtlasFrames::fromSparrow(
        make<display::BitmapData>(1, 3),
        atlas(R"(<SubTexture name="b" x="0" y="0" width="1" height="1" frameX="0" frameY="0" )"
              R"(frameWidth="460" frameHeight="560"/>)"));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->frames->front()->sourceSize->y, 560);
}

// A description that fails part way must not leave its half-read collection on the graphic,
// where later requests would take it for a whole atlas.
TEST_F(NxAtlasFramesTest, FailedReadLeavesNoCollection) {
    auto bitmap = image();
    // The first element is complete and the second lacks y, so the failure comes after one frame
    // has already been built.
    const std::string broken =
        atlas(R"(<SubTexture name="a" x="0" y="0" width="1" height="1"/><SubTexture name="b" x="0"/>)");
    const int points = NxPoint::_pool.length();
    EXPECT_NE(errorOf([&] { NxAtlasFrames::fromSparrow(bitmap, broken); }), "");
    // Adding the same bitmap again yields the graphic the failed read used, which is where a
    // leftover collection would be found.
    auto graphic = NxG::bitmap->add(bitmap);
    EXPECT_EQ(graphic->collectionsOf(NxFrameCollectionType::ATLAS)->size(), 0u);
    // The same error a second time shows that the text was read again; a leftover collection would
    // have been returned without an error.
    EXPECT_EQ(errorOf([&] { NxAtlasFrames::fromSparrow(bitmap, broken); }),
              "SubTexture is missing attribute y");
    // The pool may hold more points than before the read, but not fewer, as that would mean a
    // frame kept its points.
    EXPECT_GE(NxPoint::_pool.length(), points); // the frames read so far went back

    // The failure does not spoil the bitmap: a complete description is read normally afterwards.
    auto whole = NxAtlasFrames::fromSparrow(
        bitmap, atlas(R"(<SubTexture name="a" x="0" y="0" width="1" height="1"/>)"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->frames->size(), 1u);
}

TEST_F(NxAtlasFramesTest, GeneratedCharacterAtlasesReadWhole) {
    // The manifest path below is relative, so it resolves from the build directory. The fixture's
    // TearDown restores the working directory it saved. The reset drops the fixture's own library
    // first.
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    display::Assets::reset();
    display::Assets::libraryPaths["shared"] = "manifest/shared.json";
    for (const char* name : {"BOYFRIEND", "GF_assets", "DAD_ASSETS"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string("shared:assets/shared/images/characters/") + name;
        auto frames = NxAtlasFrames::fromSparrow(base + ".png", base + ".xml");
        ASSERT_TRUE(frames);
        auto text = display::Assets::getText(base + ".xml");
        ASSERT_TRUE(text);
        // A set, because a repeated name gives only one frame. The names are gathered by a
        // separate parse of the same text, so the reader is not compared with itself.
        std::set<std::string> names;
        const rt::XmlNode document = rt::Xml::parse(*text);
        for (const auto* sub : document.firstElement()->elementsNamed("SubTexture"))
            names.insert(*sub->get("name"));
        EXPECT_EQ(frames->frames->size(), names.size());
        // Guards against an almost empty atlas, for which the equal counts would prove little.
        EXPECT_GT(names.size(), 10u);
        // One atlas has one image, so the first frame's parent supplies the bounds for all of
        // them.
        const NxGraphic& g = *frames->frames->front()->parent;
        for (const auto& f : *frames->frames) {
            EXPECT_GT(f->frame->width, 0) << *f->name;
            // A frame may touch the image's right and bottom edges but not cross them: x = 90 with
            // width 10 just fits a width of 100.
            EXPECT_LE(f->frame->x + f->frame->width, g.width) << *f->name;
            EXPECT_LE(f->frame->y + f->frame->height, g.height) << *f->name;
        }
    }
    NxG::bitmap->reset();
    display::Assets::reset();
}

} // namespace
