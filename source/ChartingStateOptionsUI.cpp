// The chart editor's Options page (hit sounds, the instrumental muted) and the widget events:
// check-box clicks and stepper changes of every page turned into chart and audio changes.
// Widgets are told apart by their names and labels, so a page's widgets need no field here.

#include <cmath>
#include <string>

#include "nexus/NxG.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/text/NxText.h"
#include "runtime/Numbers.h"
#include "source/ChartingState.h"
#include "source/Conductor.h"
#include "source/PlayState.h"
#include "ui/NxUI.h"
#include "ui/NxUICheckBox.h"
#include "ui/NxUINumericStepper.h"
#include "ui/NxUITabMenu.h"

namespace {
void optionsPageMusicVolume(Float volume) {
    if (NxG::sound && NxG::sound->music) NxG::sound->music->set_volume(volume);
}
} // namespace

void ChartingState::addOptionsUI() {
    const Ref<NxUI> page = make<NxUI>(rt::Dynamic(), UI_options);
    page->name = "Options";
    const WeakRef<ChartingState> weak = selfAs<ChartingState>();

    check_playClaps = make<NxUICheckBox>(10, 60, "Play hitsounds", 100, [weak] {
        if (const Ref<ChartingState> self = weak.lock()) self->playClaps = self->check_playClaps->checked;
    });
    check_playClaps->set_checked(false);
    check_muteInst = make<NxUICheckBox>(10, 90, "Mute Instrumental", 100, [weak] {
        if (const Ref<ChartingState> self = weak.lock())
            optionsPageMusicVolume(self->check_muteInst->checked ? 0 : 1);
    });
    check_muteInst->set_checked(false);

    // Kept in line with the snapping in force by the input loop, but not on the page: the
    // snapping is chosen with Shift.
    check_snap = make<NxUICheckBox>(80, 25, "Snap to grid", 100);
    check_snap->set_checked(defaultSnap);

    page->add(check_playClaps);
    page->add(check_muteInst);
    UI_options->addGroup(page);
}

void ChartingState::getEvent(const std::string& name, const rt::Dynamic& sender, const rt::Dynamic&,
                             const rt::Dynamic&) {
    if (name == NxUICheckBox::CLICK_EVENT) {
        const Ref<NxUICheckBox> box = sender.as<NxUICheckBox>();
        if (!box || !box->getLabel() || box->getLabel()->text != "Alternate Animation") return;
        // The section at the song position, which may differ from the one under the strum line.
        const rt::Dynamic section = getSectionByTime(Conductor::songPosition);
        if (section.isNull()) return;
        section.set("altAnim", box->checked);
        autosaveSong();
        return;
    }
    if (name != NxUINumericStepper::CHANGE_EVENT) return;
    const Ref<NxUINumericStepper> stepper = sender.as<NxUINumericStepper>();
    if (!stepper) return;
    Float v = stepper->value;
    const std::string& which = stepper->name;

    if (which == "note_susLength") {
        if (!curSelectedNote.isArray()) return;
        if (v <= 0) {
            stepper->set_value(0);
            v = 0;
        }
        curSelectedNote.setAt(2, v);
        updateGrid();
        autosaveSong();
    } else if (which == "song_bpm") {
        // A whole part below 1 would be a tempo of 0: every beat time divides by it.
        if (!(std::trunc(v) >= 1)) {
            stepper->set_value(1);
            v = 1;
        }
        tempBpm = std::trunc(v);
        Conductor::mapBPMChanges(_song);
        Conductor::changeBPM(tempBpm);
    } else if (which == "song_instvol") {
        if (v <= 0.1) {
            stepper->set_value(0.1);
            v = stepper->value;
        }
        optionsPageMusicVolume(v);
    } else if (which == "song_speed") {
        if (v <= 0) {
            stepper->set_value(0);
            v = 0;
        }
        _song.set("speed", v);
        autosaveSong();
    } else if (which == "song_vocalvol") {
        if (v <= 0.1) {
            stepper->set_value(0.1);
            v = stepper->value;
        }
        if (!PlayState::isSM && vocals) vocals->set_volume(v);
    }
}
