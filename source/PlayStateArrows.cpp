// The receptor rows: four receptors per side, in the chart's note style, faded in by tweens
// in free play and shown at once by appearStaticArrows in story mode.

#include "source/PlayState.h"

#include "nexus/NxG.h"
#include "nexus/math/NxPoint.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "runtime/Array.h"
#include "source/Note.h"
#include "source/Paths.h"
#include "source/PlayStateChangeables.h"
#include "source/VeskEngineData.h"

#include <algorithm>
#include <cctype>

namespace {
// Lowercases byte by byte. The unsigned char parameter matters because tolower is undefined for
// negative values. "LEFT" becomes "left", which gives the prefixes "left press" and "left
// confirm", while the static prefix keeps the capitals: "arrowLEFT".
std::string arrowPrefixLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
} // namespace

// Builds one side's row: player 0 goes to cpuStrums, any other value to playerStrums, and both
// rows also join strumLineNotes. Nothing is cleared first, so a second call for the same side adds
// four more receptors.
void PlayState::generateStaticArrows(Int player) {
    const Bool optimize = PlayStateChangeables::Optimize;
    for (Int i = 0; i < 4; ++i) {
        auto babyArrow = make<NxSprite>(0, strumLine ? strumLine->y : 0);
        // With Optimize the opponent's sprite is dropped here, before it joins a group, so
        // cpuStrums gains nothing.
        if (optimize && player == 0) continue;

        if (Note::noteStyle() == "pixel") {
            babyArrow->loadGraphic(rt::Dynamic(Paths::imagePath("weeb/pixelUI/arrows-pixels")), true, 17, 17);
            auto& anims = *babyArrow->animation;
            anims.add("green", rt::newArray<Int>({6}));
            anims.add("red", rt::newArray<Int>({7}));
            anims.add("blue", rt::newArray<Int>({5}));
            anims.add("purplel", rt::newArray<Int>({4}));
            anims.add("static", rt::newArray<Int>({i}));
            // Frames for a lane lie four apart: lane 2 rests on 2, is pressed with 6 and 10, and
            // confirms with 14 and 18.
            anims.add("pressed", rt::newArray<Int>({4 + i, 8 + i}), 12, false);
            anims.add("confirm", rt::newArray<Int>({12 + i, 16 + i}), i == 2 ? 12 : 24, false);
            babyArrow->setGraphicSize(rt::floatToInt(babyArrow->width * daPixelZoom));
            babyArrow->updateHitbox();
            babyArrow->set_antialiasing(false);
            babyArrow->set_x(babyArrow->x + Note::swagWidth * i);
        } else {
            babyArrow->set_frames(Paths::sparrowFrames("NOTE_assets"));
            auto& anims = *babyArrow->animation;
            for (size_t j = 0; j < dataColor.size() && j < dataSuffix.size(); ++j)
                anims.addByPrefix(dataColor[j], "arrow" + dataSuffix[j]);
            const std::string suffix = i < Int(dataSuffix.size()) ? dataSuffix[i] : std::string();
            anims.addByPrefix("static", "arrow" + suffix);
            anims.addByPrefix("pressed", arrowPrefixLower(suffix) + " press", 24, false);
            anims.addByPrefix("confirm", arrowPrefixLower(suffix) + " confirm", 24, false);
            babyArrow->set_x(babyArrow->x + Note::swagWidth * i);
            if (VeskEngineData::setting("antialiasing").toBool()) babyArrow->set_antialiasing(true);
            babyArrow->setGraphicSize(rt::floatToInt(babyArrow->width * 0.7));
        }

        babyArrow->updateHitbox();
        babyArrow->scrollFactor->set(0, 0);
        // In story mode nothing here raises the alpha again, so the row stays invisible until
        // appearStaticArrows.
        babyArrow->set_alpha(0);

        if (!isStoryMode) {
            // The target is read after this shift, so the tween ends on the original height: 50
            // becomes 40 and eases back to 50. Lanes start after 0.5, 0.7, 0.9 and 1.1 s.
            babyArrow->set_y(babyArrow->y - 10);
            rt::Dynamic values = rt::Dynamic::record();
            values.set("y", babyArrow->y + 10);
            values.set("alpha", Float(1));
            rt::Dynamic options = rt::Dynamic::record();
            options.set("ease", NxEase::value(NxEase::circOut));
            options.set("startDelay", 0.5 + 0.2 * i);
            NxTween::tween(rt::Dynamic(Ref<rt::Object>(babyArrow)), values, 1, options);
        }

        babyArrow->ID = i;
        if (player == 0) {
            if (cpuStrums) cpuStrums->add(babyArrow);
        } else if (playerStrums) {
            playerStrums->add(babyArrow);
        }

        babyArrow->animation->play("static");
        babyArrow->set_x(babyArrow->x + 50);
        // The shifts in x add up. The tween touches only y and alpha, so moving x after it has
        // been created does not disturb it.
        babyArrow->set_x(babyArrow->x + (NxG::width / 2.0) * player);

        // The two conditions exclude each other, so the 275 px shift is applied at most once.
        if (curStage == "endless" && !optimize) babyArrow->set_x(babyArrow->x - 275);
        if (optimize) babyArrow->set_x(babyArrow->x - 275);

        if (cpuStrums) cpuStrums->forEach([](const Ref<NxSprite>& spr) { spr->centerOffsets(); });

        if (strumLineNotes) strumLineNotes->add(babyArrow);
    }
}

void PlayState::appearStaticArrows() {
    // Free play leaves here because its tweens raise the alpha; setting it to 1 would cut the fade
    // short.
    if (!isStoryMode || !strumLineNotes) return;
    strumLineNotes->forEach([](const Ref<NxSprite>& babyArrow) { babyArrow->set_alpha(1); });
}
