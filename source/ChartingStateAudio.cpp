// The chart editor's audio: the instrumental as the engine's music and the vocals beside it,
// both paused, and the length the grid is laid out for.

#include <cmath>

#include "nexus/NxG.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Assets.h"
#include "platform/display/Sound.h"
#include "runtime/Error.h"
#include "source/ChartSetup.h"
#include "source/ChartingState.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/StepChartMusic.h"

namespace {
// The song key names one folder under the songs: anything else (empty, a path, a dot
// segment) is refused whatever produced it.
bool isPlainSongFolder(const std::string& folder) {
    return !folder.empty() && folder != "." && folder != ".." && folder.find('/') == std::string::npos &&
           folder.find('\\') == std::string::npos && folder.find('\0') == std::string::npos;
}
} // namespace

void ChartingState::loadSong(const std::string& daSong) {
    if (!NxG::sound) return;
    if (NxG::sound->music) NxG::sound->music->stop();
    // Nothing of an earlier song may stand for this one's length or be paused as its own.
    NxG::sound->music = nullptr;
    vocals = nullptr;

    try {
        loadTracks(daSong);
    } catch (const std::exception& error) {
        // A damaged file leaves the editor silent, as a missing one does.
        TRACE("The song's audio cannot be loaded: ", std::string(error.what()).substr(0, 120));
        if (NxG::sound->music) NxG::sound->music->stop();
        NxG::sound->music = nullptr;
        vocals = nullptr;
    }

    const Ref<NxSound> music = NxG::sound->music;
    if (music) music->pause();
    if (vocals) vocals->pause();
    if (music)
        music->onComplete = [weak = std::weak_ptr<ChartingState>(selfAs<ChartingState>())] {
            const Ref<ChartingState> self = weak.lock();
            if (!self) return;
            if (self->vocals && !PlayState::isSM) self->vocals->pause();
            if (NxG::sound && NxG::sound->music) NxG::sound->music->pause();
        };
}

void ChartingState::loadTracks(const std::string& daSong) {
    if (PlayState::isSM) {
        Ref<display::Sound> sound = StepChartMusic::read();
        if (sound) NxG::sound->playMusic(sound, 1);
    } else {
        const std::string folder = Paths::songFolder(daSong);
        if (!isPlainSongFolder(folder)) {
            TRACE("No audio for the song \"", daSong.substr(0, 64), "\": not a song folder name");
            return;
        }
        const std::string inst = "songs:assets/songs/" + folder + "/Inst." + Paths::SOUND_EXT;
        if (display::Assets::exists(inst))
            NxG::sound->playMusic(inst, 0.6);
        else
            TRACE("No instrumental for the song \"", daSong.substr(0, 64), "\"");

        const std::string voices = "songs:assets/songs/" + folder + "/Voices." + Paths::SOUND_EXT;
        if (display::Assets::exists(voices)) {
            vocals = make<NxSound>();
            vocals->loadEmbedded(voices);
            NxG::sound->list->add(vocals);
        }
    }
}

Float ChartingState::songLengthMs() {
    const Ref<NxSound> music = NxG::sound ? NxG::sound->music : nullptr;
    const Float length = music ? music->get_length() : 0;
    if (length > 0 && std::isfinite(length)) return length;
    const Float silent = ChartSetup::silentLength(_song);
    TRACE("No instrumental to measure: the grid is laid out for ", silent,
          " ms, the chart's last note and one section");
    return silent;
}
