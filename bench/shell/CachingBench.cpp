// The start-up caching screen over the generated pack: its character images and its songs'
// audio, from the switch to the screen until the title screen follows, headless at 120 frames
// per second of real time. Then each character image decoded alone, as its share of that time,
// and the songs' audio decoded alone. Works in the release tree's folder.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/GameBench.h"
#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sound.h"
#include "runtime/Reflect.h"
#include "source/ApplicationMain.h"
#include "source/Caching.h"
#include "source/Main.h"
#include "source/TitleState.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Null until Main and its game both exist, so the loops below can ask for the screen at any frame.
Ref<NxState> current() {
    return Main::find() && Main::instance().game ? Main::instance().game->_state : nullptr;
}

} // namespace

int main() {
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);
    int status = 0;
    double total = 0;
    size_t images = 0, songs = 0;
    // The game's loop is replaced before create() runs, and the results leave through main's
    // locals, which the lambda captures by reference; it is therefore cleared again as soon as
    // create() returns.
    ApplicationMain::runLoop = [&](app::Application& application) {
        app::Headless driver(application);
        // These frames run unpaced, as they come before the clock starts; the bound of 2000 turns
        // a title screen that never comes into a failure instead of a hang.
        for (int frame = 0; frame < 2000 && !rt::cast<TitleState>(current()); ++frame)
            driver.runFrames(1);
        if (!rt::cast<TitleState>(current())) {
            std::fprintf(stderr, "the title screen did not come\n");
            status = 1;
            return 0;
        }
        // Set before the caching screen is created, so that the setting is already in place when
        // the screen starts.
        NxG::save->data.set("cacheImages", true);
        const auto start = Clock::now();
        NxG::switchState(rt::cast<NxState>(rt::Reflect::create("Caching")));
        Ref<Caching> screen;
        // Frames at a real 120 Hz: the worker decodes in real time.
        for (int frame = 0; frame < 120 * 120; ++frame) {
            const auto frameStart = Clock::now();
            driver.runFrames(1);
            // The reference is kept because the counts are read after the title screen has taken
            // over. It also guards the break below: a title screen counts as the end only once the
            // caching screen has been seen.
            if (!screen) screen = rt::cast<Caching>(current());
            if (screen && rt::cast<TitleState>(current())) break;
            // The wait is measured from the frame's start, so a frame that worked for 3 ms sleeps
            // about 5.3 ms, and one that overran goes on at once.
            std::this_thread::sleep_until(frameStart + std::chrono::microseconds(8333));
        }
        total = secondsSince(start);
        if (!screen || !rt::cast<TitleState>(current())) {
            std::fprintf(stderr, "the caching screen did not end\n");
            status = 1;
            return 0;
        }
        images = screen->images.size();
        songs = screen->music.size();
        return 0;
    };
    ApplicationMain::create();
    ApplicationMain::runLoop = nullptr;
    // A failed run skips the report, whose shares divide by total.
    if (status == 0) {
        std::printf("caching screen: %zu character images and %zu song folders in %.1f ms (switch to the "
                    "title screen, frames at 120 Hz)\n",
                    images, songs, total * 1e3);
        const std::string folder = "assets/shared/images/characters";
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".png") files.push_back(entry.path());
        // A directory is listed in no set order; sorting keeps the rows comparable between runs.
        std::sort(files.begin(), files.end());
        double decodeAll = 0;
        for (const auto& file : files) {
            // The time covers reading the file as well as decoding it. 150 ms against a 3 s screen
            // prints as 5 %.
            const auto start = Clock::now();
            const auto bitmap = display::BitmapData::fromPNGFile(file.string());
            const double took = secondsSince(start);
            decodeAll += took;
            std::printf("  %-24s %5d x %-5d decoded in %7.1f ms, %5.1f %% of the screen's time\n",
                        file.filename().c_str(), bitmap->width, bitmap->height, took * 1e3,
                        100 * took / total);
        }
        double audio = 0;
        // Either part may be missing from a song's folder and is then skipped. The loaded sound is
        // dropped, as only its time is wanted.
        for (const auto& song : std::filesystem::directory_iterator("assets/songs"))
            for (const char* part : {"Inst.ogg", "Voices.ogg"})
                if (std::filesystem::exists(song.path() / part)) {
                    const auto start = Clock::now();
                    display::Sound::fromFile((song.path() / part).string());
                    audio += secondsSince(start);
                }
        std::printf(
            "images decoded alone: %.1f ms (%.1f %%); songs' audio decoded alone: %.1f ms (%.1f %%)\n",
            decodeAll * 1e3, 100 * decodeAll / total, audio * 1e3, 100 * audio / total);
    }
    // Reached after a failed run too, so the saves folder is removed either way.
    std::filesystem::remove_all(saves);
    return status;
}
