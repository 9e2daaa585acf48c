// A frame that waits for its workers (a picture a worker draws, a sound's load it cannot go on
// without) notes a close request that comes meanwhile, so that the close's watch counts from the
// request rather than from the end of the frame. The test holds the work back until the request
// is noted: the verdict is who waits on whom.

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/EventSink.h"
#include "platform/display/AssetLoader.h"
#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sound.h"
#include "tests/platform/display/OggFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {

// Work that goes on only once the test opens it.
struct WorkGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> entered{false};

    void pass() {
        entered = true;
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void openUp() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

} // namespace

TEST(WorkerWait, ACloseRequestWhileAFrameWaitsForItsWorkersIsNotedBeforeTheWorkEnds) {
    enum class Work { Picture, SoundLoad };
    enum class Close { Quit, WindowCloseRequest };
    for (const Work work : {Work::Picture, Work::SoundLoad}) {
        for (const Close close : {Close::Quit, Close::WindowCloseRequest}) {
            SCOPED_TRACE(std::string(work == Work::Picture ? "a picture" : "a sound's load") + ", " +
                         (close == Close::Quit ? "a quit" : "the window's close request"));
            SDL_PumpEvents();
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            app::Application::forgetCloseRequest();

            // The picture's worker, or the sound's reader of a pipe, waits for the test.
            auto gate = std::make_shared<WorkGate>();
            Ref<display::BitmapData> picture;
            testsupport::TempDir folder;
            // The sound's library is the folder's while the case runs.
            struct BackHome {
                std::filesystem::path home = std::filesystem::current_path();
                std::map<std::string, std::string> libraries = display::Assets::libraryPaths;
                bool left = false;
                ~BackHome() {
                    if (!left) return;
                    display::Assets::reset();
                    display::Assets::libraryPaths = libraries;
                    std::filesystem::current_path(home);
                }
            } backHome;
            const std::string soundId = "assets/sounds/held.ogg";
            if (work == Work::Picture) {
                picture = display::BitmapData::drawnLater(4, 4, [gate] {
                    gate->pass();
                    return make<display::BitmapData>(4, 4, true, 0xff00ff00);
                });
                ASSERT_TRUE(testsupport::waitFor([&] { return gate->entered.load(); }, [] {}))
                    << "no worker took the picture";
            } else {
                std::filesystem::current_path(folder.path());
                backHome.left = true;
                display::Assets::reset();
                std::filesystem::create_directories("assets/sounds");
                std::filesystem::create_directories("manifest");
                ASSERT_EQ(mkfifo(soundId.c_str(), 0600), 0);
                std::ofstream("manifest/default.json")
                    << R"({"assets": [{"id": ")" << soundId << R"(", "path": ")" << soundId
                    << R"(", "type": "SOUND"}]})";
                display::Assets::libraryPaths["default"] = "./manifest/default.json";
            }

            app::Application application;
            application.setFrameRate(1000);
            struct WaitingSink : app::EventSink {
                std::function<void()> wait;
                std::atomic<bool> waiting{false};
                bool waited = false;
                void onFrame() override {
                    if (waited) return;
                    waiting = true;
                    wait();
                    waited = true;
                }
            } sink;
            Ref<display::Sound> sound;
            sink.wait = [&] {
                if (picture) {
                    picture->contentBounds();
                    return;
                }
                const display::AssetLoader::Ticket load = display::AssetLoader::loadSound(
                    soundId, [&sound](const Ref<display::Sound>& s) { sound = s; });
                display::AssetLoader::finish(load);
            };
            application.setEventSink(&sink);

            bool noted = false;
            std::thread requester([&] {
                testsupport::waitFor([&] { return sink.waiting.load(); }, [] {});
                SDL_Event e{};
                if (close == Close::Quit) {
                    e.type = SDL_QUIT;
                } else {
                    e.type = SDL_WINDOWEVENT;
                    e.window.event = SDL_WINDOWEVENT_CLOSE;
                }
                SDL_PushEvent(&e);
                noted =
                    testsupport::waitFor([] { return app::Application::closeRequest().has_value(); }, [] {});
                if (work == Work::Picture) {
                    gate->openUp();
                } else {
                    const std::vector<std::uint8_t> ogg = fixture::sineOgg(0.05);
                    const int pipe = open(soundId.c_str(), O_WRONLY);
                    if (pipe >= 0) {
                        for (size_t at = 0; at < ogg.size();) {
                            const ssize_t wrote = write(pipe, ogg.data() + at, ogg.size() - at);
                            if (wrote <= 0) break;
                            at += static_cast<size_t>(wrote);
                        }
                        ::close(pipe);
                    }
                }
            });
            EXPECT_EQ(application.exec(), 0);
            requester.join();

            EXPECT_TRUE(noted) << "the close was not noted while the frame waited";
            EXPECT_TRUE(sink.waited);
            if (work == Work::Picture) {
                EXPECT_EQ(picture->getPixel32(1, 1), 0xff00ff00u) << "the wait ended with the pixels";
            } else {
                EXPECT_TRUE(sound) << "the wait ended with the sound";
            }
            app::Application::forgetCloseRequest();
        }
    }
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// A picture let go of before any worker began its drawing takes the drawing back from the queue:
// neither the drop nor a dispose waits for the workers, busy with other pictures or gone (a
// process whose workers could not be started), and the drawing never runs.
TEST(WorkerWait, APictureLetGoOfBeforeItsDrawingStartsWaitsForNoWorker) {
    // Every worker the pool may keep is held, so what comes next stays queued.
    const int workers = display::BitmapData::drawingWorkers();
    auto gate = std::make_shared<WorkGate>();
    auto entered = std::make_shared<std::atomic<int>>(0);
    std::vector<Ref<display::BitmapData>> holding;
    for (int i = 0; i < workers; ++i)
        holding.push_back(display::BitmapData::drawnLater(2, 2, [gate, entered] {
            ++*entered;
            gate->pass();
            return make<display::BitmapData>(2, 2, true, 0);
        }));
    struct OpenAtEnd {
        std::shared_ptr<WorkGate> gate;
        ~OpenAtEnd() { gate->openUp(); }
    } openAtEnd{gate};
    ASSERT_TRUE(testsupport::waitFor([&] { return entered->load() == workers; }, [] {}))
        << entered->load() << " of " << workers << " workers took a held picture";

    enum class LetGo { Drop, Dispose };
    enum class Workers { Busy, None };
    const struct {
        LetGo letGo;
        Workers workers;
    } cases[] = {{LetGo::Drop, Workers::Busy},
                 {LetGo::Dispose, Workers::Busy},
                 {LetGo::Drop, Workers::None},
                 {LetGo::Dispose, Workers::None}};
    std::vector<Ref<display::BitmapData>> parentsCopies;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.letGo == LetGo::Drop ? "dropped" : "disposed") +
                     (c.workers == Workers::Busy ? ", every worker busy" : ", no worker at all"));
        auto drawn = std::make_shared<std::atomic<bool>>(false);
        auto picture = display::BitmapData::drawnLater(2, 2, [drawn] {
            *drawn = true;
            return make<display::BitmapData>(2, 2, true, 0);
        });
        const auto letGo = [letGo = c.letGo](Ref<display::BitmapData>& bitmap) {
            if (letGo == LetGo::Dispose) bitmap->dispose();
            bitmap.reset();
        };
        if (c.workers == Workers::Busy) {
            // The call holds the picture's only reference, so that its drop is the call's.
            auto held = std::make_shared<Ref<display::BitmapData>>(std::move(picture));
            EXPECT_TRUE(testsupport::returns([held, letGo] { letGo(*held); })) << "it waited for a worker";
        } else {
            // A child of this process has none of its threads: the pool there counts its workers
            // started and never starts another, so a queued drawing is taken by no one.
            const pid_t child = fork();
            if (child == 0) {
                letGo(picture);
                _exit(*drawn ? 2 : 0);
            }
            // Let go of here once the workers are free: the verdict is the child's.
            parentsCopies.push_back(std::move(picture));
            ASSERT_GT(child, 0);
            int status = -1;
            const bool ended =
                testsupport::waitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, [] {});
            if (!ended) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
            }
            EXPECT_TRUE(ended) << "it waited for a worker that does not exist";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        EXPECT_FALSE(*drawn) << "a drawing no one will see was made";
    }

    // Once the workers are free they pass over the drawings taken back and go on with new ones.
    gate->openUp();
    parentsCopies.clear();
    auto after = display::BitmapData::drawnLater(
        2, 2, [] { return make<display::BitmapData>(2, 2, true, 0xff0000ffu); });
    EXPECT_EQ(after->getPixel32(0, 0), 0xff0000ffu);
    for (const Ref<display::BitmapData>& held : holding)
        EXPECT_EQ(held->getPixel32(0, 0), 0u);
}
