// A long session: forty songs of the free-play list in a row, headless, with bot play, each
// entered from the free-play menu as the menu enters it and cut short by starting it a few
// seconds before its instrumental ends; the second half with downscroll on, as a player turns
// it on during an evening. After each, back in the free-play menu, the process's resident
// memory, the heap the allocator holds and hands out, the bytes the decode caches hold, the
// pooled points and rectangles in use, and how many of the play screens left so far are still
// alive. Ends with the lines "RSS after song 10: N MB, after song 40: M MB" (target: within
// 40 MB, and no play screen alive) and the heap in use after the last song's first play and
// after the last song (flat: within a few MB). Frames are rendered into an offscreen GL target
// (every fourth one), so the textures of the screens' images are made and dropped as in the
// game. Run from the release tree's folder with SDL_VIDEODRIVER=offscreen and
// SDL_AUDIODRIVER=dummy where there is no display or sound card; `bench_soak N` plays N songs
// instead of forty.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/GameBench.h"
#include "bench/support/PlainQuadBatch.h"
#include "bench/support/SteppedGame.h"
#include "nexus/NxG.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRect.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sound.h"
#include "source/FreeplayState.h"
#include "source/LoadingState.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/Song.h"

namespace {

struct Pick {
    const char* title;
    Int week;
};
// The free-play list's songs of the two weeks, in its order.
const Pick kSongs[] = {{"Vude", 1},   {"Zuvovidur", 1}, {"Voca", 1}, {"Endless", 1},
                       {"Veggie", 2}, {"Adore", 2},     {"SIU", 2},  {"Vanish", 2}};
constexpr double kPlayedMs = 4000; // of each song, after its countdown
constexpr double kMenuMs = 1500;   // in the free-play menu after each song
constexpr int kMaxFramesPerSong = 120 * 120;

double rssMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double mb(double bytes) {
    return bytes / (1 << 20);
}

struct Soak : bench::SteppedGame {
    bench::GLTarget target{1280, 720};
    long frames = 0;

    void step() {
        frame();
        if (target.ok && ++frames % 4 == 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
            harness.stage->render();
            // Waited for, as a window's swap waits: a software driver queues frames it has
            // not drawn yet, and the memory of that queue is not the game's.
            glFinish();
        }
    }
    void stepFor(double ms) {
        for (double until = now + ms; now < until;)
            step();
    }
};

} // namespace

int main(int argc, char** argv) {
    const int songs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 40;
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);
    loadPackLibraries({"default", "shared", "songs", "tutorial", "week1", "week4", "week6"});
    bench::Settings settings = bench::playSettings();
    for (auto& [key, value] : settings)
        if (std::string(key) == "botplay") value = true;

    std::vector<double> rss, heapInUse;
    std::vector<std::weak_ptr<PlayState>> left;
    {
        Soak soak;
        soak.start(&FreeplayState::staticClass(), settings);
        soak.stepFor(kMenuMs);
        std::printf("in the free-play menu: RSS %.0f MB\n", rssMb());
        for (int i = 0; i < songs; ++i) {
            const Pick& pick = kSongs[size_t(i) % std::size(kSongs)];
            if (i == songs / 2) NxG::save->data.set("downscroll", true);
            const std::string key = Paths::songFolder(pick.title);
            PlayState::SONG = Song::loadFromJson(key, pick.title);
            PlayState::isStoryMode = false;
            PlayState::storyWeek = pick.week;
            PlayState::storyDifficulty = 1;
            const Ref<display::Sound> inst = display::Assets::getSound(Paths::instPath(pick.title));
            PlayState::startTime = inst ? std::max(0.0, inst->length - kPlayedMs) : 0;
            NxG::switchState(LoadingState::getNextState(make<PlayState>(), false));
            soak.step();
            std::weak_ptr<PlayState> play = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
            left.push_back(play);
            int frames = 0;
            while (!play.expired() && NxG::get_state().get() == play.lock().get() &&
                   frames++ < kMaxFramesPerSong)
                soak.step();
            soak.stepFor(kMenuMs);
            const struct mallinfo2 heap = mallinfo2();
            size_t alive = 0;
            for (const auto& weak : left)
                alive += weak.expired() ? 0 : 1;
            rss.push_back(rssMb());
            heapInUse.push_back(mb(double(heap.uordblks + heap.hblkhd)));
            std::printf("song %2d (%s%s): RSS %.0f MB; heap %.0f MB in use of %.0f MB (%.0f MB mapped); "
                        "decoded images %.0f MB, sounds %.0f MB; graphics cached %zu; pooled points %d, "
                        "rectangles %d; play screens alive %zu of %zu%s\n",
                        i + 1, pick.title, i >= songs / 2 ? ", downscroll" : "", rss.back(), heapInUse.back(),
                        mb(double(heap.arena + heap.hblkhd)), mb(double(heap.hblkhd)),
                        mb(double(display::BitmapData::decodedFiles().heldBytes())),
                        mb(double(display::Sound::decodedFiles().heldBytes())), NxG::bitmap->size(),
                        NxPoint::_pool.inUse(), NxRect::_pool.inUse(), alive, left.size(),
                        frames >= kMaxFramesPerSong ? " (did not end)" : "");
            std::fflush(stdout);
        }
        if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
    }
    std::filesystem::remove_all(saves);
    const size_t early = std::min<size_t>(10, rss.size()) - 1;
    const size_t firstPlay = (rss.size() - 1) % std::size(kSongs);
    std::printf("\nRSS after song %zu: %.0f MB, after song %d: %.0f MB (target: within 40 MB)\n", early + 1,
                rss[early], songs, rss.back());
    std::printf("heap in use after song %zu: %.0f MB, after song %d (the same song): %.0f MB\n",
                firstPlay + 1, heapInUse[firstPlay], songs, heapInUse.back());
    return 0;
}
