// A note sprite: construction (times, skin, quantization, sustain linking), the per-frame
// hit-window flags, and the reflection block.

#include "source/Note.h"

#include <cmath>
#include <utility>

#include "nexus/graphics/frames/NxFramesCollection.h"
#include "nexus/math/NxMath.h"
#include "nexus/math/NxPoint.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/Conductor.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/PlayStateChangeables.h"
#include "source/VeskEngineData.h"
#include "source/smTools/SMFile.h"

namespace {
Bool settingOn(const char* key) {
    return VeskEngineData::setting(key).toBool();
}

// An index outside the list, negative ones included, yields empty instead of an out-of-range read.
// The constructor relies on this for odd lanes and for notes timed before zero.
template <class T> T entryOr(const std::vector<T>& list, Int index, T empty) {
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[index] : empty;
}

// The normal skin's animations as found by prefix on one atlas, shared by every note built on
// it: a chart builds thousands of notes on the same atlas, and searching its frames by name
// for each was most of a note's cost. Frame lists are shared the way copyFrom shares them (an
// append copies first). The atlas is held weakly; a new atlas, a changed frame list or other
// colour names search again.
struct NormalSkinAnimations {
    std::weak_ptr<NxFramesCollection> atlas;
    // Not owned: once keep has read the size, this is only compared as an address and must not be
    // dereferenced, as the list may be gone.
    const std::vector<Ref<NxFrame>>* frameList = nullptr;
    size_t frameCount = 0;
    std::vector<std::string> colors;
    // names and lists run in parallel: entry i of one belongs to entry i of the other.
    std::vector<std::string> names;   // in the order they are added
    std::vector<ArrayRef<Int>> lists; // per name; null where no frame matched

    // The count is compared as well as the address, because a list that grows in place keeps its
    // address.
    bool fits(const Ref<NxFramesCollection>& frames, const std::vector<std::string>& dataColor) const {
        return frames && !atlas.expired() && atlas.lock() == frames && frames->frames.get() == frameList &&
               frames->frames && frames->frames->size() == frameCount && colors == dataColor;
    }

    // names must be filled and the animations already added to the controller, since lists gets
    // one looked-up entry for each name.
    void keep(const Ref<NxFramesCollection>& frames, const std::vector<std::string>& dataColor,
              const NxAnimationController& animation) {
        atlas = frames;
        frameList = frames && frames->frames ? frames->frames.get() : nullptr;
        frameCount = frameList ? frameList->size() : 0;
        colors = dataColor;
        lists.clear();
        for (const std::string& name : names) {
            const Ref<NxAnimation> anim = animation.getByName(name);
            lists.push_back(anim ? anim->frames : nullptr);
        }
    }
};
} // namespace

Float Note::swagWidth = 112;
Int Note::PURP_NOTE = 0;
Int Note::BLUE_NOTE = 1;
Int Note::RED_NOTE = 3;

// ---- construction ----

void Note::construct(Float strumTime_, Int noteData_, const Ref<Note>& prevNote_,
                     std::optional<Bool> sustainNote, std::optional<Bool> inCharter) {
    NxSprite::construct(0, 0);
    const Bool inCharterFlag = inCharter.value_or(false);
    // A note without a predecessor points to itself, so the link is not null while the note lives.
    prevNote = prevNote_ ? std::weak_ptr<Note>(prevNote_)
                         : std::weak_ptr<Note>(std::static_pointer_cast<Note>(shared_from_this()));
    isSustainNote = sustainNote.value_or(false);

    set_x(x + 50);
    set_y(y - 2000);

    if (inCharterFlag) {
        strumTime = strumTime_;
        rStrumTime = strumTime_;
    } else {
        strumTime = strumTime_;
        // Offsets are subtracted: time 1000 with a setting of 20 and a song offset of 5 gives 975.
        // The hit window uses the uncorrected strumTime; rStrumTime picks the quantization colour
        // below.
        rStrumTime = strumTime_ - (VeskEngineData::setting("offset").toFloat() + PlayState::songOffset);
        if (PlayState::isSM) {
            // An OFFSET that does not parse counts 0: the time stays a number.
            Float smOffset = 0;
            if (PlayState::sm && PlayState::sm->header)
                smOffset = rt::parseFloat(PlayState::sm->header->OFFSET).value_or(0);
            // Adding 0.5 before floor rounds to the nearest whole millisecond: 975.6 becomes 976.
            rStrumTime = std::floor(rStrumTime + smOffset + 0.5);
        }
    }
    // Only strumTime is clamped; rStrumTime may stay negative.
    if (strumTime < 0) strumTime = 0;

    noteData = noteData_;

    // The chart editor shows the normal skin even for a song in the pixel style.
    if (!inCharterFlag && noteStyle() == "pixel")
        loadPixelSkin();
    else
        loadNormalSkin();

    set_x(x + swagWidth * noteData);

    // Sustain pieces start on the head animation too; the sustain block below replaces it when
    // there is a previous note.
    animation->play(colorName(noteData) + "Scroll");
    originColor = noteData;

    if (settingOn("stepMania") && !isSustainNote) {
        // Half a step is an eighth of a beat. With steps of 125 ms, time 250 gives 250 / 62.5 = 4,
        // and quantityColor[4] is 0, purple; time 1000 gives 16, index 0, colour 3, red.
        const Int position = rt::floatToInt(std::floor(rStrumTime / (Conductor::stepCrochet / 2) + 0.5));
        const Int index = position % 8; // C++ keeps the dividend's sign, as the quantization expects
        const Int color = entryOr(quantityColor, index, Int(0));
        animation->play(colorName(color) + "Scroll");
        // The drawn arrow belongs to another lane, so its own angle is taken off and this lane's
        // added. Red (0) in lane 0 (180) turns by 180; a colour in its own lane turns by 0.
        localAngle -= entryOr(arrowAngles, color, Int(0));
        localAngle += entryOr(arrowAngles, noteData, Int(0));
        originColor = color;
    }

    if (settingOn("downscroll") && isSustainNote) set_flipY(true);

    const Float height_ = stepHeight();

    if (isSustainNote && prevNote_) {
        set_alpha(0.6);
        // Half the old width is added here and half the new one taken off after updateHitbox,
        // which centres the narrower piece on the lane. Widths of 110 and then 36 shift it by 55 -
        // 18 = 37.
        set_x(x + width / 2);
        // The colour comes from the piece before, so a quantized head's colour passes down the
        // whole tail.
        originColor = prevNote_->originColor;
        animation->play(colorName(originColor) + "holdend");
        updateHitbox();
        set_x(x - width / 2);
        if (inCharterFlag) set_x(x + 30);

        if (prevNote_->isSustainNote) {
            // Each piece is built as the tail's end. When another follows, the earlier one becomes
            // a middle piece here, so just the last keeps the end picture.
            prevNote_->animation->play(prevNote_->colorName(prevNote_->originColor) + "hold");
            // The hold picture may differ in height from the end picture, so height must be
            // refreshed before the stretch divides by it.
            prevNote_->updateHitbox();
            // A tempo of 0 or a hostile speed gives no finite stretch; the piece keeps its size.
            const Float stretch = (height_ + 1) / prevNote_->height;
            if (std::isfinite(stretch)) prevNote_->scale->y *= stretch;
            // Applies the new scale to the hitbox before noteYOff is taken from offset; without it
            // the correction would belong to the unstretched piece.
            prevNote_->updateHitbox();
            prevNote_->noteYOff = rt::floatToInt(std::floor(-prevNote_->offset->y + 0.5));
            noteYOff = rt::floatToInt(std::floor(-offset->y + 0.5));
        }
    }
}

void Note::loadNormalSkin() {
    // One cache serves all notes and remembers a single atlas, so switching between two atlases
    // searches again at each switch.
    static NormalSkinAnimations shared;
    set_frames(Paths::sparrowFrames("NOTE_assets"));
    if (shared.fits(frames, dataColor)) {
        // An entry with no matching frames is skipped, so the name stays without an animation, as
        // after a fresh search.
        for (size_t i = 0; i < shared.names.size(); ++i)
            if (shared.lists[i]) animation->add(shared.names[i], shared.lists[i]);
    } else {
        // Cleared so that names from the previous atlas do not pile up; keep rebuilds lists to
        // match.
        shared.names.clear();
        for (const std::string& color : dataColor) {
            const std::pair<std::string, std::string> animations[] = {{color + "Scroll", color + " alone"},
                                                                      {color + "hold", color + " hold"},
                                                                      {color + "holdend", color + " tail"}};
            for (const auto& [name, prefix] : animations) {
                animation->addByPrefix(name, prefix);
                shared.names.push_back(name);
            }
        }
        shared.keep(frames, dataColor, *animation);
    }
    // Scales to 70% of the frame width. updateHitbox must follow, since the constructor centres
    // and stretches sustain pieces by width and height.
    setGraphicSize(rt::floatToInt(width * 0.7));
    updateHitbox();
    if (settingOn("antialiasing")) set_antialiasing(true);
}

void Note::loadPixelSkin() {
    if (isSustainNote)
        loadGraphic(rt::Dynamic(Paths::imagePath("weeb/pixelUI/arrowEnds", std::string("week6"))), true, 7,
                    6);
    else
        loadGraphic(rt::Dynamic(Paths::imagePath("weeb/pixelUI/arrows-pixels", std::string("week6"))), true,
                    17, 17);
    // The same frame numbers serve both sheets, and which one is loaded depends on isSustainNote.
    // Lane 2 uses frame 6 for Scroll, 2 for hold and 6 for holdend. dataColor must hold at least
    // four names, as it is indexed directly here.
    for (Int lane = 0; lane < 4; ++lane) {
        const std::string& color = dataColor[lane];
        animation->add(color + "Scroll", rt::newArray<Int>({lane + 4}));
        animation->add(color + "hold", rt::newArray<Int>({lane}));
        animation->add(color + "holdend", rt::newArray<Int>({lane + 4}));
    }
    setGraphicSize(rt::floatToInt(width * PlayState::daPixelZoom));
    updateHitbox();
}

std::string Note::colorName(Int index) const {
    return entryOr(dataColor, index, std::string());
}

// ---- the play's speed and style ----

Float Note::scrollSpeed() {
    if (PlayStateChangeables::scrollSpeed != 1) return PlayStateChangeables::scrollSpeed;
    return PlayState::SONG.get("speed").toFloat();
}

Float Note::stepHeight() {
    // With steps of 125 ms and speed 2.5 this is 0.45 * 125 * 2.5 = 140.625 pixels.
    return 0.45 * Conductor::stepCrochet * NxMath::roundDecimal(scrollSpeed(), 2);
}

std::string Note::noteStyle() {
    const rt::Dynamic style = PlayState::SONG.get("noteStyle");
    if (!style.isNull()) return style.toString();
    return PlayState::storyWeek == 6 ? "pixel" : "normal";
}

// ---- per frame ----

void Note::update(Float elapsed) {
    NxSprite::update(elapsed);
    // The angle is rebuilt every frame, so an angle set directly is overwritten; lasting turns
    // belong in modAngle or localAngle.
    set_angle(modAngle + localAngle);
    // An inactive sustain is dimmed again each frame, unless a script has taken over the note's
    // look.
    if (!modifiedByLua && !sustainActive) set_alpha(0.3);
    judgeAtSongPosition();
}

void Note::judgeAtSongPosition() {
    const Float songPosition = Conductor::songPosition;
    const Float safeZone = Conductor::safeZoneOffset;
    // Sustain pieces get a window shifted towards late hits. With a safe zone of 160 at position
    // 1000, a head counts between 840 and 1160, a sustain piece between 760 and 1080.
    if (mustPress) {
        if (isSustainNote)
            canBeHit = songPosition - safeZone * 1.5 < strumTime && strumTime < songPosition + safeZone * 0.5;
        else
            canBeHit = songPosition - safeZone < strumTime && strumTime < songPosition + safeZone;
        // The late edge is the window's own: the safe zone already carries the time scale.
        if (strumTime < songPosition - safeZone && !wasGoodHit) tooLate = true;
    } else {
        // Opponent notes are not offered to the player; they count as hit once their time arrives,
        // and nothing here takes that back.
        canBeHit = false;
        if (strumTime <= songPosition) wasGoodHit = true;
    }

    // The comparison leaves a note that is already fainter than 0.3 as it is instead of
    // brightening it.
    if (tooLate && alpha > 0.3) set_alpha(0.3);
}

// ---- reflection ----

RT_REFLECT(Note, "Note", NxSprite) {
    using N = Note;
    // The lane constants get a getter and a null setter, so scripts are given no way to write
    // them.
    r.staticComputed(
        "swagWidth", [] { return rt::Dynamic(Note::swagWidth); }, nullptr);
    r.staticComputed(
        "PURP_NOTE", [] { return rt::Dynamic(Note::PURP_NOTE); }, nullptr);
    r.staticComputed(
        "BLUE_NOTE", [] { return rt::Dynamic(Note::BLUE_NOTE); }, nullptr);
    r.staticComputed(
        "RED_NOTE", [] { return rt::Dynamic(Note::RED_NOTE); }, nullptr);
    r.field("strumTime", &N::strumTime);
    r.field("rStrumTime", &N::rStrumTime);
    r.field("mustPress", &N::mustPress);
    r.field("noteData", &N::noteData);
    r.field("rawNoteData", &N::rawNoteData);
    r.field("canBeHit", &N::canBeHit);
    r.field("tooLate", &N::tooLate);
    r.field("wasGoodHit", &N::wasGoodHit);
    // Reading hands out a locked reference and writing stores a weak one, so assigning the link
    // does not make this note an owner.
    r.computed(
        "prevNote", [](N& n) { return n.prevNote.lock(); }, [](N& n, const Ref<Note>& v) { n.prevNote = v; });
    r.field("modifiedByLua", &N::modifiedByLua);
    r.field("sustainLength", &N::sustainLength);
    r.field("isSustainNote", &N::isSustainNote);
    r.field("originColor", &N::originColor);
    r.field("noteCharterObject", &N::noteCharterObject);
    r.field("noteYOff", &N::noteYOff);
    r.field("rating", &N::rating);
    r.field("modAngle", &N::modAngle);
    r.field("localAngle", &N::localAngle);
    r.field("dataColor", &N::dataColor);
    r.field("quantityColor", &N::quantityColor);
    r.field("arrowAngles", &N::arrowAngles);
    r.field("isParent", &N::isParent);
    r.computed(
        "parent", [](N& n) { return n.parent.lock(); }, [](N& n, const Ref<Note>& v) { n.parent = v; });
    r.field("spotInLine", &N::spotInLine);
    r.field("sustainActive", &N::sustainActive);
    r.field("children", &N::children);
    r.method("update", &N::update);
    // The defaults cover the last three arguments, so a script must pass at least the time and the
    // lane.
    r.factoryWith<Float, Int, Ref<Note>, std::optional<Bool>, std::optional<Bool>>(
        rt::defaults(Ref<Note>(), std::optional<Bool>(false), std::optional<Bool>(false)));
}
