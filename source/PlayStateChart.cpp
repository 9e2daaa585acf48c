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
#include "source/SongOffsetFile.h"
#include "source/VeskEngineData.h"

namespace {
// Where the song's offset file is looked for: a step chart played outside story mode keeps it
// beside the step chart, any other chart in the song's data folder.
std::optional<std::string> offsetFolder(const std::string& songName) {
    if (PlayState::isSM && !PlayState::isStoryMode) {
        if (!PlayState::pathToSm) return std::nullopt;
        return SongOffsetFile::stepChartFolder(*PlayState::pathToSm);
    }
    return SongOffsetFile::dataFolder(Paths::songFolder(songName));
}
} // namespace

void PlayState::generateSong(std::string) {
    Conductor::changeBPM(SONG.get("bpm").toFloat());
    curSong = SONG.get("song").toString();

    vocals = make<NxSound>();
    const std::string voices = isSM ? "" : Paths::voicesPath(curSong);
    if (SONG.get("needsVoices").toBool() && !voices.empty()) vocals->loadEmbedded(voices);
    TRACE("loaded vocals");
    if (NxG::sound) NxG::sound->list->add(vocals);

    notes = make<NxTypedGroup<Note>>();
    add(notes);

    const std::optional<std::string> folder = offsetFolder(curSong);
    songOffset = folder ? SongOffsetFile::search(*folder) : 0;

    ChartWalk::Options options;
    options.offset = VeskEngineData::setting("offset").toFloat();
    options.songOffset = songOffset;
    options.stepCrochet = Conductor::stepCrochet;
    options.optimize = PlayStateChangeables::Optimize;
    const std::vector<ChartWalk::Entry> entries = ChartWalk::walk(SONG, options);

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
