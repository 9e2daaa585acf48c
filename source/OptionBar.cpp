/*
 * Builds one brick of the settings screen and redraws it from two fields that outside code may
 * change at any time. construct creates the brick, then the label, then the value text, each
 * placed from the one before it. update turns optionValue into text through valueText and picks
 * the brick's artwork from isSelected, so a change to either field shows at the next update.
 */
#include "source/OptionBar.h"

#include "source/Paths.h"

namespace {
constexpr const char* kBlockFont = "assets/fonts/shit.ttf";

Ref<NxText> blockText(Float x, Float y, NxColor color) {
    auto text = make<NxText>(0, 0, 0, std::string(), 40);
    text->setPosition(x, y);
    text->setFormat(std::string(kBlockFont), 38, color, std::string("center"), NxTextBorderStyle::NONE,
                    NxColor(0x00000000u));
    text->set_bold(true);
    text->set_borderQuality(1);
    return text;
}
} // namespace

void OptionBar::construct(Float x, Float y, const std::string& option_) {
    isSelected = false;
    NxSpriteGroup::construct(0, 0, 0);
    option = option_;

    bg = make<NxSprite>(x, y);
    bg->set_frames(Paths::sparrowFrames("menuBG/options_bricks"));
    // Both bricks register the same two animation names, so update can play "normal" or "selected"
    // without knowing which option it shows.
    const bool binds = option == "Change Binds";
    bg->animation->addByPrefix("normal", binds ? "keybindbrick0" : "settings_brick0", 24, true);
    bg->animation->addByPrefix("selected", binds ? "keybindbrick select0" : "settings_brick select0", 24,
                               true);
    bg->set_antialiasing(true);
    add(bg);

    optionText = blockText(bg->x + 37, bg->y + 20, NxColor(0xFF414D4Du));
    optionText->set_text(option);
    optionText->set_antialiasing(true);
    add(optionText);

    // A brick at (100, 50) puts the label at (137, 70) and the value at (552, 70).
    optionValueText = blockText(optionText->x + 415, optionText->y, NxColor(0xFFFFFFFFu));
    optionValueText->set_antialiasing(true);
    add(optionValueText);
}

std::string OptionBar::valueText(const rt::Dynamic& value) {
    // A missing value (the key-binding block has none) shows nothing rather than "null".
    if (value.isNull()) return std::string();
    // The comparison works on the text, so a stored string "true" also reads ON.
    const std::string text = value.toString();
    if (text == "false") return "OFF";
    if (text == "true") return "ON";
    return text;
}

void OptionBar::update(Float elapsed) {
    NxSpriteGroup::update(elapsed);
    if (optionValueText) optionValueText->set_text(valueText(optionValue));
    if (!bg || !bg->animation) return;
    if (isSelected) {
        bg->animation->play(std::string("selected"));
        bg->offset->set(44, 40);
    } else {
        bg->animation->play(std::string("normal"));
        // Both branches set the offset; otherwise the selected artwork's 44, 40 would stay on the
        // normal brick.
        bg->centerOffsets();
    }
}

RT_REFLECT(OptionBar, "OptionBar", NxSpriteGroup) {
    r.field("bg", &OptionBar::bg);
    r.field("option", &OptionBar::option);
    r.field("optionValueText", &OptionBar::optionValueText);
    r.field("optionText", &OptionBar::optionText);
    r.field("optionValue", &OptionBar::optionValue);
    r.field("isSelected", &OptionBar::isSelected);
}
