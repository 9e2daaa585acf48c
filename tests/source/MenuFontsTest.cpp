// The family names the menus and the pause screen ask for find the pack's font files once the
// start-up has registered them: a text sprite in each renders as its golden image, and not as
// the fallback font an unknown name gets.

#include <gtest/gtest.h>

#include <filesystem>

#include "nexus/text/NxText.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Font.h"
#include "source/ManifestResources.h"
#include "tests/source/CharacterFixture.h"
#include "tests/support/GoldenImage.h"

class MenuFontsTest : public CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        display::Font::clearRegistry();
        ManifestResources::init();
    }
    void TearDown() override {
        display::Font::clearRegistry();
        CharacterFixture::TearDown();
    }

    static Ref<display::BitmapData> render(const std::string& font) {
        auto text = make<NxText>(0, 0, 0, std::string("Story 0123"), 32);
        text->setFormat(font, 32, 0xffffffffu);
        text->regenGraphic();
        auto pixels = text->graphic->bitmap->clone();
        text->destroy();
        return pixels;
    }
};

TEST_F(MenuFontsTest, FamilyNamesRenderWithTheirRegisteredFiles) {
    struct Case {
        const char* family;
        const char* golden;
    };
    const Ref<display::BitmapData> fallback = render("No Such Family");
    for (const Case& c :
         {Case{"Tuvolo", "source/menu_font_tuvolo.png"}, Case{"VCR OSD Mono", "source/menu_font_vcr.png"}}) {
        SCOPED_TRACE(c.family);
        const display::Font::Match match = display::Font::find(c.family, false, false);
        ASSERT_NE(match.font, nullptr);
        EXPECT_EQ(match.font, display::Font::byId(c.family).get());
        const Ref<display::BitmapData> shot = render(c.family);
        expectMatchesGolden(*shot, c.golden);
        const bool sameSize = shot->width == fallback->width && shot->height == fallback->height;
        EXPECT_TRUE(!sameSize || pixelsDiffering(*shot, *fallback, 2) > 0) << "not the fallback font";
    }
}
