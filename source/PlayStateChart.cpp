// The chart turned into notes: tempo, vocals, the song's offset file, one Note per chart
// note and per step of its hold (ChartWalk gives the entries), sorted by time.

#include "source/PlayState.h"

#include <algorithm>
#include <utility>

#include "nexus/NxG.h"
#include "nexus/math/NxPoint.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "runtime/Error.h"
#include "source/ChartWalk.h"
#include "source/Conductor.h"
#include "source/Note.h"
#include "source/Paths.h"
#include "source/PlayStateChangeables.h"
#include "source/SongAudioPreload.h"
#include "source/SongOffsetFile.h"
#include "source/VeskEngineData.h"

std::string PlayState::vocalsId() const {
    const std::string voices = isSM ? "" : Paths::voicesPath(curSong);
    return SONG.get("needsVoices").toBool() ? voices : "";
}

void PlayState::generateSong(std::string) {
    Conductor::changeBPM(SONG.get("bpm").toFloat());
    curSong = SONG.get("song").toString();

    vocals = make<NxSound>();
    // The vocals take their data at the song's start (startSong): both tracks decode on
    // worker threads meanwhile.
    audioPreload = std::make_shared<SongAudioPreload>();
    audioPreload->start({vocalsId(), isStoryMode || !isSM ? Paths::instPath(curSong) : std::string()});
    // Without voices the sound stays unloaded, and the front end would hand an unloaded member
    // of its list out for the next sound played (the game-over screen's loss sound, the pause
    // screen's scroll sound), which the pause and resync of the vocals would then cut or replay.
    if (NxG::sound && vocals->exists) NxG::sound->list->add(vocals);

    notes = make<NxTypedGroup<Note>>();
    add(notes);

    const std::optional<std::string> folder = SongOffsetFile::folderOf(curSong, isSM, isStoryMode, pathToSm);
    songOffset = folder ? SongOffsetFile::search(*folder) : 0;

    ChartWalk::Options options;
    options.offset = VeskEngineData::setting("offset").toFloat();
    options.songOffset = songOffset;
    options.stepCrochet = Conductor::stepCrochet;
    options.optimize = PlayStateChangeables::Optimize;
    const std::vector<ChartWalk::Entry> entries = ChartWalk::walk(SONG, options);
    lastNoteEnd = 0;
    for (const ChartWalk::Entry& entry : entries)
        lastNoteEnd = std::max(lastNoteEnd, entry.time);

    // Built in chart order: each note follows the one built before it, and a piece stretches
    // the piece before it.
    unspawnNotes.reserve(unspawnNotes.size() + entries.size());
    std::vector<Ref<Note>> built;
    built.reserve(entries.size());
    const Float half = NxG::width / 2.0;
    for (const ChartWalk::Entry& entry : entries) {
        Ref<Note> previous = unspawnNotes.empty() ? nullptr : unspawnNotes.back();
        Ref<Note> note = entry.isSustain ? make<Note>(entry.time, entry.lane, previous, true)
                                         : make<Note>(entry.time, entry.lane, previous);
        note->scrollFactor->set(0, 0);
        note->mustPress = entry.mustPress;
        if (entry.mustPress) note->set_x(note->x + half);
        if (entry.isSustain) {
            const Ref<Note>& head = built[static_cast<size_t>(entry.head)];
            note->parent = head;
            head->children.push_back(note);
            note->spotInLine = entry.spotInLine;
        } else {
            note->sustainLength = entry.sustainLength;
            note->isParent = entry.isParent;
        }
        built.push_back(note);
        unspawnNotes.push_back(std::move(note));
    }

    std::stable_sort(unspawnNotes.begin(), unspawnNotes.end(),
                     [this](const Ref<Note>& a, const Ref<Note>& b) { return sortByShit(a, b) < 0; });
    generatedMusic = true;
}

Int PlayState::sortByShit(Ref<Note> obj1, Ref<Note> obj2) {
    if (!obj1 || !obj2) return 0;
    if (obj1->strumTime < obj2->strumTime) return -1;
    if (obj1->strumTime > obj2->strumTime) return 1;
    return 0;
}
