// The asset store over the generated pack in the build tree, registered the way start-up
// registers it: its libraries by manifest path, fonts by their asset ids.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Font.h"
#include "platform/display/Sound.h"

using namespace display;
namespace fs = std::filesystem;

namespace {

const char* const kLibraries[] = {"songs", "shared", "tutorial", "week1", "week4", "week6", "default"};

class AssetPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists("manifest/default.json"))
            << "the asset pack is not built in " << fs::current_path();
        Assets::reset();
        for (const char* library : kLibraries)
            Assets::libraryPaths[library] = std::string("./manifest/") + library + ".json";
    }
    void TearDown() override {
        Assets::reset();
        Font::clearRegistry();
    }
};

} // namespace

TEST_F(AssetPackTest, EveryManifestLoadsWhole) {
    size_t manifests = 0;
    for (const auto& file : fs::directory_iterator("manifest")) {
        if (file.path().extension() != ".json") continue;
        SCOPED_TRACE(file.path().string());
        ++manifests;
        std::ifstream in(file.path());
        const auto json = nlohmann::json::parse(in);
        Ref<AssetLibrary> library = AssetLibrary::fromManifest(file.path().string());
        EXPECT_EQ(library->name, file.path().stem().string());
        // No entry was skipped, and each names a file of the tree under its own id.
        const auto ids = library->list();
        ASSERT_EQ(ids.size(), json["assets"].size());
        for (const auto& id : ids) {
            const AssetLibrary::Entry* entry = library->find(id);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->path, id);
            EXPECT_TRUE(fs::is_regular_file(entry->path)) << id;
        }
    }
    EXPECT_EQ(manifests, std::size(kLibraries));
    for (const char* library : kLibraries)
        EXPECT_NO_THROW(Assets::loadLibrary(library)) << library;
}

TEST_F(AssetPackTest, IdsResolveWithTheirTypes) {
    struct Case {
        const char* id;
        AssetType type;
    };
    const Case cases[] = {
        {"shared:assets/shared/images/characters/BOYFRIEND.png", AssetType::IMAGE},
        {"shared:assets/shared/images/characters/BOYFRIEND.xml", AssetType::TEXT},
        {"songs:assets/songs/tutorial/Inst.ogg", AssetType::MUSIC},
        {"songs:assets/songs/tutorial/Voices.ogg", AssetType::MUSIC},
        {"assets/data/tutorial/tutorial.json", AssetType::TEXT},
        {"assets/data/freeplaySonglist.txt", AssetType::TEXT},
        {"assets/fonts/arialbd.ttf", AssetType::FONT},
        {"assets/fonts/tuvolo_bold.otf", AssetType::FONT},
        {"assets/fonts/tuvolo.otf", AssetType::FONT},
        {"assets/fonts/pixel.otf", AssetType::FONT},
        {"assets/fonts/shit.ttf", AssetType::FONT},
        {"assets/fonts/vcr.ttf", AssetType::FONT},
        {"nexus/fonts/nexuspixel22.ttf", AssetType::FONT},
        {"nexus/fonts/nexsans.ttf", AssetType::FONT},
        {"nexus/sounds/beep.ogg", AssetType::SOUND},
        {"nexus/images/ui/button.png", AssetType::IMAGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(Assets::exists(c.id));
        EXPECT_TRUE(Assets::exists(c.id, c.type));
        EXPECT_TRUE(Assets::exists(c.id, AssetType::BINARY));
        // Another type of the same id does not satisfy the test.
        EXPECT_FALSE(Assets::exists(c.id, c.type == AssetType::IMAGE ? AssetType::TEXT : AssetType::IMAGE));
    }

    // The same files under the wrong library, or without their library, are not there.
    EXPECT_FALSE(Assets::exists("assets/shared/images/characters/BOYFRIEND.png"));
    EXPECT_FALSE(Assets::exists("songs:assets/data/tutorial/tutorial.json"));
    EXPECT_FALSE(Assets::exists("week1:assets/shared/images/characters/BOYFRIEND.png"));
    EXPECT_TRUE(Assets::exists("preload:assets/data/tutorial/tutorial.json", AssetType::TEXT));
}

TEST_F(AssetPackTest, AssetsLoad) {
    Ref<BitmapData> boyfriend = Assets::getBitmapData("shared:assets/shared/images/characters/BOYFRIEND.png");
    ASSERT_NE(boyfriend, nullptr);
    EXPECT_GT(boyfriend->width, 0);

    auto chart = Assets::getText("assets/data/tutorial/tutorial.json");
    ASSERT_TRUE(chart);
    EXPECT_TRUE(nlohmann::json::parse(*chart).contains("song"));

    Ref<Sound> inst = Assets::getMusic("songs:assets/songs/tutorial/Inst.ogg");
    ASSERT_NE(inst, nullptr);
    EXPECT_GT(inst->length, 1000);
    Ref<Sound> beep = Assets::getSound("nexus/sounds/beep.ogg");
    ASSERT_NE(beep, nullptr);
    EXPECT_GT(beep->length, 0);

    Ref<Font> vcr = Assets::getFont("assets/fonts/vcr.ttf");
    ASSERT_NE(vcr, nullptr);
    EXPECT_FALSE(vcr->fontName.empty());
    EXPECT_EQ(Font::byId("assets/fonts/vcr.ttf"), vcr);
}

TEST_F(AssetPackTest, EmbeddedFontsKeepTheirOwnFaces) {
    // Start-up registers the embedded fonts under their ids, in this order.
    const char* const ids[] = {"assets/fonts/arialbd.ttf",     "assets/fonts/tuvolo_bold.otf",
                               "assets/fonts/tuvolo.otf",      "assets/fonts/pixel.otf",
                               "assets/fonts/shit.ttf",        "assets/fonts/vcr.ttf",
                               "nexus/fonts/nexuspixel22.ttf", "nexus/fonts/nexsans.ttf"};
    for (const char* id : ids)
        ASSERT_TRUE(Font::registerFont(id, *Assets::getPath(id))) << id;

    // Text names a font by its id, or by the name of the font object behind the id; either
    // way it gets that file's face, also where two files of the pack share a family.
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        Ref<Font> font = Font::byId(id);
        for (const std::string& name : {std::string(id), font->fontName}) {
            const Font::Match plain = Font::find(name, false, false);
            EXPECT_EQ(plain.font->fontStyle, font->fontStyle) << name;
            EXPECT_FALSE(plain.synthBold);
            EXPECT_EQ(Font::find(name, false, false).font->fontName, font->fontName) << name;
        }
    }
    EXPECT_NE(Font::byId("assets/fonts/arialbd.ttf")->fontName,
              Font::byId("nexus/fonts/nexsans.ttf")->fontName);
    EXPECT_NE(Font::byId("assets/fonts/tuvolo.otf")->fontName,
              Font::byId("nexus/fonts/nexsans.ttf")->fontName);
    EXPECT_NE(Font::byId("assets/fonts/tuvolo_bold.otf")->fontName,
              Font::byId("assets/fonts/tuvolo.otf")->fontName);

    // Asking the regular face's name for bold finds the family's real bold face.
    const Font::Match bold = Font::find(Font::byId("assets/fonts/tuvolo.otf")->fontName, true, false);
    EXPECT_EQ(bold.font, Font::byId("assets/fonts/tuvolo_bold.otf").get());
    EXPECT_FALSE(bold.synthBold);
}

TEST_F(AssetPackTest, EngineFontsAreFoundByTheEngineNames) {
    // The pack's engine fonts are copies of free fonts, so their files carry other names.
    Font::registerFont("assets/fonts/arialbd.ttf", "assets/fonts/arialbd.ttf");
    auto pixel = Font::registerFont("nexus/fonts/nexuspixel22.ttf", "nexus/fonts/nexuspixel22.ttf",
                                    std::string("Nexus Pixel Small"));
    auto sans =
        Font::registerFont("nexus/fonts/nexsans.ttf", "nexus/fonts/nexsans.ttf", std::string("Nexsans"));
    EXPECT_EQ(pixel->fontName, "Nexus Pixel Small");
    EXPECT_EQ(Font::find(std::string("Nexus Pixel Small"), false, false).font, pixel.get());
    EXPECT_EQ(Font::find(std::string("Nexsans"), false, false).font, sans.get());
    const Font::Match bold = Font::find(std::string("Nexsans"), true, false);
    EXPECT_EQ(bold.font, sans.get()); // its own family has no bold face: synthesised
    EXPECT_TRUE(bold.synthBold);
}
