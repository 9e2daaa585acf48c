// The leak check of the test programs: the system libraries a window loads stay loaded until
// the check at exit (tests/support/TestMain.cpp), where a suppression can name them whatever
// point release of the driver is installed, and a leak of our own beside them is still
// reported, on a thread of ours, inside a callback a library makes or in a block SDL made for
// us; and the verdict is the same whatever display and session bus the shell has.

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>
#include <vlc/vlc.h>
extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbServer.h"

namespace {

std::set<std::string> loadedModules() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// A window that has drawn and finished, so that the driver has made its own blocks.
std::unique_ptr<app::Application> openWindowThatDrew() {
    auto application = std::make_unique<app::Application>();
    app::WindowAttributes attributes;
    attributes.hidden = true;
    app::Window& window = application->createWindow(attributes);
    window.makeCurrent();
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    return application;
}

constexpr size_t kLeakBytes = 4321;

// Made on a thread of its own, so that no stale copy of the address on the main thread's
// stack keeps the block reachable.
__attribute__((noinline)) void leakedOnPurpose() {
    std::thread([] {
        volatile char* block = new char[kLeakBytes];
        block[0] = 1;
    }).join();
}

// A block of ours made in a callback: the library that called it is on the allocation's stack,
// below our frames, so a suppression that matched the library's frames anywhere would hide it.
__attribute__((noinline)) void leakedInALibraryCallback() {
    volatile char* block = new char[kLeakBytes];
    block[0] = 1;
}

// The first call of a callback leaks; the child waits for it.
class FirstCall {
public:
    void happen() {
        if (called_.exchange(true)) return;
        leakedInALibraryCallback();
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    // The bound only ends the wait of a hung machine.
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(3), [this] { return done_; });
    }

private:
    std::atomic<bool> called_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
};

FirstCall firstCall;

// The audio device, playing silence through callback as the game's mixer does; 0 when it cannot
// be opened (the test then fails).
SDL_AudioDeviceID playSilence(SDL_AudioCallback callback) {
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = callback;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    EXPECT_NE(device, 0u) << SDL_GetError();
    if (device != 0) SDL_PauseAudioDevice(device, 0);
    return device;
}

// SDL calls the audio callback on its audio thread (where the game's mixer runs).
void leakInTheSdlAudioCallback() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    const SDL_AudioDeviceID device = playSilence([](void*, Uint8* stream, int length) {
        std::memset(stream, 0, static_cast<size_t>(length));
        firstCall.happen();
    });
    ASSERT_NE(device, 0u);
    EXPECT_TRUE(firstCall.wait());
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// SDL calls an event watch from inside SDL_PushEvent, on the thread that pushed or pumped.
void leakInAnSdlEventWatch() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    const SDL_EventFilter watch = [](void*, SDL_Event*) {
        firstCall.happen();
        return 1;
    };
    SDL_AddEventWatch(watch, nullptr);
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    EXPECT_TRUE(firstCall.wait());
    SDL_DelEventWatch(watch, nullptr);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// libVLC is linked by the platform library, which alone calls it: the test finds its functions
// in the process, as the library's calls find them.
template <class Function> Function* loaded(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}
#define FROM_LIBVLC(function) (*loaded<decltype(function)>(#function))

// A video libVLC plays on its own threads: its avcodec module decodes it with libav.
void playUntilTheFirstCall(libvlc_instance_t* instance) {
    const std::string path = std::string(TUVOLO_BUILD_DIR) + "/assets/videos/tenvar.mp4";
    libvlc_media_t* media = FROM_LIBVLC(libvlc_media_new_path)(instance, path.c_str());
    ASSERT_NE(media, nullptr);
    libvlc_media_player_t* player = FROM_LIBVLC(libvlc_media_player_new_from_media)(media);
    FROM_LIBVLC(libvlc_media_release)(media);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(FROM_LIBVLC(libvlc_media_player_play)(player), 0);
    EXPECT_TRUE(firstCall.wait());
    FROM_LIBVLC(libvlc_media_player_stop)(player);
    FROM_LIBVLC(libvlc_media_player_release)(player);
}

// libVLC unloads its plugins with its last instance, and what they allocated for themselves
// would then be reported from modules that have gone: the game keeps one instance for good,
// and so does the child.
libvlc_instance_t* keptInstance() {
    const char* const arguments[] = {"--vout=vdummy", "--aout=adummy"};
    static libvlc_instance_t* const instance = FROM_LIBVLC(libvlc_new)(2, arguments);
    return instance;
}

// libVLC calls its log callback on the thread that wrote the message, its own mostly.
void leakInALibVlcLogCallback() {
    libvlc_instance_t* instance = keptInstance();
    ASSERT_NE(instance, nullptr);
    FROM_LIBVLC(libvlc_log_set)
    (
        instance, [](void*, int, const libvlc_log_t*, const char*, va_list) { firstCall.happen(); }, nullptr);
    playUntilTheFirstCall(instance);
    FROM_LIBVLC(libvlc_log_unset)(instance);
}

// libav calls its log callback for every message of any level, on libVLC's decoder threads
// and its own.
void leakInALibavLogCallback() {
    av_log_set_callback([](void*, int, const char*, va_list) { firstCall.happen(); });
    libvlc_instance_t* instance = keptInstance();
    ASSERT_NE(instance, nullptr);
    playUntilTheFirstCall(instance);
    av_log_set_callback(av_log_default_callback);
}

struct CallbackLeak {
    const char* name;
    void (*provoke)();
};

const CallbackLeak kCallbackLeaks[] = {
    {"sdl-audio", leakInTheSdlAudioCallback},
    {"sdl-event-watch", leakInAnSdlEventWatch},
    {"libvlc-log", leakInALibVlcLogCallback},
    {"libav-log", leakInALibavLogCallback},
};

// SDL at work for itself beside the window, as the game has it: the event system, a game
// controller, the audio device. What it allocates for that is its own, never reported.
void sdlAtWorkForItself() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_AUDIO), 0)
        << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_NE(SDL_GameControllerOpen(index), nullptr) << SDL_GetError();
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    while (SDL_PollEvent(&event)) {
    }
    const SDL_AudioDeviceID device = playSilence(
        [](void*, Uint8* stream, int length) { std::memset(stream, 0, static_cast<size_t>(length)); });
    ASSERT_NE(device, 0u);
    SDL_CloseAudioDevice(device);
}

constexpr char kTextForUs[] = "a text SDL copied for us";

// A block SDL makes for its caller, lost by that caller: ours, whichever SDL call made it.
void loseASurface() {
    ASSERT_NE(SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888), nullptr)
        << SDL_GetError();
}
void loseACopy() {
    ASSERT_NE(SDL_strdup(kTextForUs), nullptr);
}
void loseTheClipboardsText() {
    ASSERT_EQ(SDL_SetClipboardText(kTextForUs), 0) << SDL_GetError();
    ASSERT_NE(SDL_GetClipboardText(), nullptr) << SDL_GetError();
}
void loseABlockOfSdlsAllocator() {
    ASSERT_NE(SDL_malloc(kLeakBytes), nullptr);
}
void loseNothing() {
    SDL_FreeSurface(SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_free(SDL_strdup(kTextForUs));
    EXPECT_EQ(SDL_SetClipboardText(kTextForUs), 0) << SDL_GetError();
    SDL_free(SDL_GetClipboardText());
    SDL_free(SDL_malloc(kLeakBytes));
}

struct SdlHandOver {
    const char* name;
    void (*use)();
    size_t lostBytes; // 0: nothing of ours lost
};

const SdlHandOver kSdlHandOvers[] = {
    {"surface", loseASurface, sizeof(SDL_Surface)},
    {"strdup", loseACopy, sizeof kTextForUs},
    {"clipboard", loseTheClipboardsText, sizeof kTextForUs},
    {"malloc", loseABlockOfSdlsAllocator, kLeakBytes},
    {"nothing", loseNothing, 0},
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

TEST(LeakCheck, EveryModuleAWindowLoadedStaysLoadedAfterItCloses) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto application = openWindowThatDrew();
    const std::set<std::string> whileOpen = loadedModules();
    application.reset();
    const std::set<std::string> afterwards = loadedModules();
    for (const std::string& module : whileOpen)
        EXPECT_TRUE(afterwards.count(module)) << module << " was unloaded when the window closed";
}

TEST(LeakCheck, OurOwnLeakInAProgramThatOpenedAWindowIsReported) {
    if (std::getenv("TUVOLO_LEAK_CHILD")) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto application = openWindowThatDrew();
        leakedOnPurpose();
        application.reset();
        return; // the check at exit fails the child
    }
    const std::string command =
        "TUVOLO_LEAK_CHILD=1 ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=0 /proc/" +
        std::to_string(getpid()) +
        "/exe --gtest_filter=LeakCheck.OurOwnLeakInAProgramThatOpenedAWindowIsReported 2>&1";
    const testsupport::ChildRun run = testsupport::runChild(command);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[       OK ] LeakCheck."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Direct leak of " + std::to_string(kLeakBytes) + " byte(s) in 1 object(s)"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("leakedOnPurpose"), std::string::npos) << run.output;
    // Ours is the only leak reported: the driver's blocks are either reachable or named and
    // suppressed, none reported from a module that has gone.
    EXPECT_NE(run.output.find("SUMMARY: AddressSanitizer: " + std::to_string(kLeakBytes) +
                              " byte(s) leaked in 1 allocation(s)."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("<unknown module>"), std::string::npos) << run.output;
}

// A block our code allocates in a callback is reported whichever library made the call and
// whatever its frames below ours look like to the unwinder. The fast one (the default) stops
// where a library built without frame pointers took the register over, so how much of the
// library's dispatch it sees is luck; the full one sees all of it, down to the thread's start.
TEST(LeakCheck, OurOwnLeakInACallbackALibraryMakesIsReported) {
    if (const char* name = std::getenv("TUVOLO_LEAK_CALLBACK")) {
        for (const CallbackLeak& row : kCallbackLeaks)
            // On a thread of its own, which has ended by the check: no stale copy of the address
            // on a live stack keeps the block reachable.
            if (std::strcmp(row.name, name) == 0) std::thread(row.provoke).join();
        ASSERT_TRUE(firstCall.wait()) << name << ": the callback was never called";
        return; // the check at exit fails the child
    }
    for (const CallbackLeak& row : kCallbackLeaks)
        for (const char* unwinder : {"fast_unwind_on_malloc=1", "fast_unwind_on_malloc=0"}) {
            SCOPED_TRACE(std::string(row.name) + " " + unwinder);
            const std::string command =
                std::string("TUVOLO_LEAK_CALLBACK=") + row.name +
                " ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=0:" + unwinder + " /proc/" +
                std::to_string(getpid()) +
                "/exe --gtest_filter=LeakCheck.OurOwnLeakInACallbackALibraryMakesIsReported 2>&1";
            const testsupport::ChildRun run = testsupport::runChild(command);
            ASSERT_FALSE(run.timedOut) << run.output;
            EXPECT_NE(run.status, 0) << run.output;
            EXPECT_NE(run.output.find("[       OK ] LeakCheck."), std::string::npos) << run.output;
            EXPECT_NE(
                run.output.find("Direct leak of " + std::to_string(kLeakBytes) + " byte(s) in 1 object(s)"),
                std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find("leakedInALibraryCallback"), std::string::npos) << run.output;
            // Ours alone: what the library lost itself is suppressed by its own frames.
            EXPECT_NE(run.output.find("SUMMARY: AddressSanitizer: " + std::to_string(kLeakBytes) +
                                      " byte(s) leaked in 1 allocation(s)."),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(run.output.find("<unknown module>"), std::string::npos) << run.output;
        }
}

// A block SDL makes for its caller and the caller loses is reported, whichever unwinder walks
// its stack (the fast one stops somewhere inside SDL), while everything SDL made for itself in
// the same program (a window that drew, the event system, a game controller, the audio device)
// stays unreported.
TEST(LeakCheck, OurOwnLeakOfABlockSdlMadeForUsIsReportedBesideSdlsOwnBlocks) {
    if (const char* name = std::getenv("TUVOLO_LEAK_SDL_BLOCK")) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto application = openWindowThatDrew();
        sdlAtWorkForItself();
        for (const SdlHandOver& row : kSdlHandOvers)
            // On a thread of its own: no stale copy of the address on a live stack at the check.
            if (std::strcmp(row.name, name) == 0) std::thread(row.use).join();
        application.reset();
        return; // the check at exit fails the child for a lost block
    }
    for (const SdlHandOver& row : kSdlHandOvers)
        for (const char* unwinder : {"fast_unwind_on_malloc=1", "fast_unwind_on_malloc=0"}) {
            SCOPED_TRACE(std::string(row.name) + " " + unwinder);
            const std::string command =
                std::string("TUVOLO_LEAK_SDL_BLOCK=") + row.name +
                " ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=0:" + unwinder + " /proc/" +
                std::to_string(getpid()) +
                "/exe --gtest_filter=LeakCheck.OurOwnLeakOfABlockSdlMadeForUsIsReportedBesideSdlsOwnBlocks "
                "2>&1";
            const testsupport::ChildRun run = testsupport::runChild(command);
            ASSERT_FALSE(run.timedOut) << run.output;
            EXPECT_NE(run.output.find("[       OK ] LeakCheck."), std::string::npos) << run.output;
            if (row.lostBytes == 0) {
                EXPECT_EQ(run.status, 0) << run.output;
                EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
                continue;
            }
            EXPECT_NE(run.status, 0) << run.output;
            EXPECT_NE(run.output.find("Direct leak of " + std::to_string(row.lostBytes) +
                                      " byte(s) in 1 object(s)"),
                      std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find("madeBySdlForItsCaller"), std::string::npos) << run.output;
            // Ours alone (a surface's pixels and blit map come with it, indirectly).
            EXPECT_EQ(occurrences(run.output, "Direct leak of"), 1u) << run.output;
        }
}

// With no session bus named, libdbus (which SDL opens at its start) looks for one through X11
// when there is a display: what `xvfb-run`, a CI wrapper or `ssh -X` gives. The test programs
// name one that is never there, so the verdict of a program that opened a window is the same in
// every shell.
TEST(LeakCheck, TheVerdictIsTheSameWhateverDisplayAndSessionBusTheShellHas) {
    if (std::getenv("TUVOLO_LEAK_SHELL")) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        openWindowThatDrew().reset();
        return;
    }
    testsupport::XvfbServer server;
    ASSERT_TRUE(server.started()) << "no Xvfb to run";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    const std::string display = "DISPLAY=:" + server.display();
    const struct {
        const char* what;
        std::string shell;
    } shells[] = {
        {"no display, no session bus", "env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR"},
        {"a display, no session bus", "env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR " + display},
        {"a display and a session bus of its own", "dbus-run-session -- env " + display},
    };
    for (const auto& shell : shells) {
        SCOPED_TRACE(shell.what);
        const std::string command =
            shell.shell + " TUVOLO_LEAK_SHELL=1 ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=0 /proc/" +
            std::to_string(getpid()) +
            "/exe --gtest_filter=LeakCheck.TheVerdictIsTheSameWhateverDisplayAndSessionBusTheShellHas 2>&1";
        const testsupport::ChildRun run = testsupport::runChild(command);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("[       OK ] LeakCheck."), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
    }
}
