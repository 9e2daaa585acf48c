/*
 * Builds a list row from a brick and its labels, and derives its look from isSelected and score on
 * every update. The children are made once in construct; update writes the current state into them
 * before the group's own update runs, so a menu only has to set the two fields. destroy also
 * handles the one label that may be outside the group, and getX and getY give the brick's centre
 * for aiming at the row.
 */
#include "source/FreeplayObj.h"

#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxPoint.h"
#include "runtime/Numbers.h"
#include "source/Paths.h"

namespace {

Ref<NxText> freeplayRowText(Float x, Float y, Int size, Bool bold) {
    auto text = make<NxText>(0, 0, 0, std::string(), 40);
    text->setFormat(std::nullopt, size, 0xFFFFFFFFu, std::string("center"), NxTextBorderStyle::OUTLINE_FAST,
                    0xFF000000u);
    text->setPosition(x, y);
    text->set_font(std::string("Tuvolo"));
    text->set_antialiasing(true);
    if (bold) text->set_bold(true);
    text->set_borderQuality(1);
    return text;
}

} // namespace

void FreeplayObj::construct(Float x, Float y, std::optional<std::string> song_) {
    isSelected = false;
    NxSpriteGroup::construct(0, 0);
    song = std::move(song_);

    bg = make<NxSprite>(x, y);
    bg->set_antialiasing(true);
    bg->set_frames(Paths::sparrowFrames("menuBG/freeplaybricks"));
    bg->animation->addByPrefix("normal", "freeplay brick", 24, true);
    bg->animation->addByPrefix("selected", "freeplaybrick select", 24, true);
    // The width is read before resizing, so a brick 500 wide becomes 400.
    bg->setGraphicSize(rt::floatToInt(bg->width * 0.8));
    bg->updateHitbox();
    add(bg);

    // Each label is placed from the one before it: a brick at (10, 60) puts the title at (125,
    // 69), the score at (135, 109) and the marker at (280, 109).
    songText = freeplayRowText(bg->x + 115, bg->y + 9, 36, true);
    songText->set_text(song.value_or(""));
    add(songText);

    scoreText = freeplayRowText(songText->x + 10, songText->y + 40, 29, false);
    add(scoreText);

    copyright = freeplayRowText(scoreText->x + 145, scoreText->y, 29, false);
    if (isMarked(song)) add(copyright);
}

bool FreeplayObj::isMarked(const std::optional<std::string>& title) {
    // A row without a title counts as unmarked.
    return title && (*title == "Veggie" || *title == "Adore" || *title == "SIU" || *title == "Vanish");
}

void FreeplayObj::update(Float elapsed) {
    if (bg) {
        // After the play call, so the select frames' offset is not the hitbox's.
        if (isSelected) {
            bg->animation->play("selected");
            bg->offset->set(160, 80);
        } else {
            bg->animation->play("normal");
            bg->offset->set(94.5, 21.95);
        }
    }
    // Rewritten on every update, so a score set by the menu shows without any further call.
    if (scoreText) scoreText->set_text("Highscore: " + rt::intToString(score));
    if (copyright) copyright->set_text(" / Copyrighted Song");
    NxSpriteGroup::update(elapsed);
}

void FreeplayObj::destroy() {
    // An unmarked row's marker is no member, so the group would not give its points back.
    if (copyright && !isMarked(song)) copyright->destroy();
    NxSpriteGroup::destroy();
}

std::string FreeplayObj::getSong() const {
    return song.value_or("");
}

Float FreeplayObj::getX() {
    if (!bg) return 0;
    NxPoint* mid = bg->getMidpoint();
    const Float value = mid->x;
    // The point goes back to its pool here, so the coordinate has to be copied out first.
    mid->put();
    return value;
}

Float FreeplayObj::getY() {
    if (!bg) return 0;
    NxPoint* mid = bg->getMidpoint();
    const Float value = mid->y;
    mid->put();
    return value;
}

RT_REFLECT(FreeplayObj, "FreeplayObj", NxSpriteGroup) {
    r.field("isSelected", &FreeplayObj::isSelected);
    r.field("song", &FreeplayObj::song);
    r.field("score", &FreeplayObj::score);
    r.field("bg", &FreeplayObj::bg);
    r.field("songText", &FreeplayObj::songText);
    r.field("scoreText", &FreeplayObj::scoreText);
    r.field("copyright", &FreeplayObj::copyright);
    r.method("getSong", &FreeplayObj::getSong);
    r.method("getX", &FreeplayObj::getX);
    r.method("getY", &FreeplayObj::getY);
    // The argument types must stay in step with construct.
    r.factoryWith<Float, Float, std::optional<std::string>>();
}
