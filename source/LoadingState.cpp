/*
 * Shows a bouncing logo and a dancer while a song's sounds and asset libraries load, then switches
 * to the target state. create opens the songs library first; once that is done, introComplete
 * registers each pending load with one shared MultiCallback, whose completion runs onLoad and
 * makes the switch. PlayState::SONG and storyWeek decide what is loaded, so they must be set
 * beforehand. The static getNextState and loadAndSwitchState are a shorter way: they set the
 * current level and go on to the target without showing this screen.
 */
#include "source/LoadingState.h"

#include <memory>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "nexus/util/NxTimer.h"
#include "platform/display/AssetLoader.h"
#include "runtime/Error.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/TitleState.h"

Float LoadingState::MIN_TIME = 1.0;

namespace {
// The timer holds one of the shared callbacks, so the screen stays for at least this long after
// the songs library is open, even when everything else is already loaded.
constexpr Float kIntroSeconds = 1.5;
constexpr const char* kSongsLibrary = "songs";

// Callbacks hold the screen weakly because it owns the MultiCallback itself: a strong reference
// inside would form a cycle that keeps both alive. shared_from_this needs a state already owned by
// a shared pointer, so this cannot be used in a constructor.
std::weak_ptr<LoadingState> weakOf(LoadingState* state) {
    return std::static_pointer_cast<LoadingState>(state->shared_from_this());
}
} // namespace

void LoadingState::construct(Ref<NxState> target_, Bool stopMusic_) {
    MusicBeatState::construct();
    target = std::move(target_);
    stopMusic = stopMusic_;
}

// ---- the loading screen ----

void LoadingState::create() {
    const Bool smooth = NxG::save && NxG::save->data.get("antialiasing").toBool();

    logo = make<NxSprite>(-150, -100);
    logo->set_frames(Paths::sparrowFrames("logoBumpin"));
    logo->set_antialiasing(smooth);
    logo->animation->addByPrefix("bump", "logo bumpin", 24);
    logo->animation->play("bump");
    logo->updateHitbox();

    gfDance = TitleState::makeGfDance(smooth);
    add(gfDance);
    add(logo);

    std::weak_ptr<LoadingState> weak = weakOf(this);
    // The callback may come after the player has left the screen; lock then yields null and
    // nothing happens.
    initSongsManifest()->onComplete([weak](const Ref<display::AssetLibrary>&) {
        if (Ref<LoadingState> self = weak.lock()) self->introComplete();
    });
}

void LoadingState::introComplete() {
    std::weak_ptr<LoadingState> weak = weakOf(this);
    callbacks = make<MultiCallback>([weak] {
        if (Ref<LoadingState> self = weak.lock()) self->onLoad();
    });
    // Registered before any load and fired only by the timer, so a load that finishes at once
    // cannot complete the set while others are still being added.
    std::function<void()> intro = callbacks->add("introComplete");
    checkLoadSong(getSongPath());
    if (PlayState::SONG.get("needsVoices").toBool()) checkLoadSong(getVocalPath());
    checkLibrary("shared");
    // Week 3 loads "week3"; week 0, which is also what a song in no week gets, loads "tutorial".
    if (PlayState::storyWeek >= 1)
        checkLibrary("week" + std::to_string(PlayState::storyWeek));
    else
        checkLibrary("tutorial");
    if (NxG::camera) NxG::camera->fade(NxG::camera->bgColor, 0.5, true);
    make<NxTimer>()->start(kIntroSeconds, [intro](NxTimer*) { intro(); });
}

void LoadingState::checkLibrary(const std::string& name) {
    const Ref<display::AssetLibrary> loaded = display::Assets::getLibrary(name);
    TRACE(loaded != nullptr);
    if (loaded) return;
    // A name that was never declared is treated as an error in the program and throws, unlike a
    // declared library that fails while loading, which is only traced.
    if (!display::Assets::libraryPaths.count(name)) throw rt::Error("Missing library: " + name);
    if (!callbacks) return;
    // Each callback added must be fired on success and on failure alike, or onLoad would never
    // run.
    std::function<void()> fire = callbacks->add("library:" + name);
    // A library that fails to load is reported and the screen goes on: waiting for it would
    // keep the player on this screen for good.
    display::AssetLoader::loadLibrary(
        name, [fire, name](const Ref<display::AssetLibrary>&, const std::string& error) {
            if (!error.empty()) TRACE("library ", name, ": ", error);
            fire();
        });
}

void LoadingState::checkLoadSong(const std::string& path) {
    // A sound already in the cache registers nothing, so it does not delay the switch.
    if (display::Assets::cache.hasSound(path) || !callbacks) return;
    std::function<void()> fire = callbacks->add("song:" + path);
    // A sound that fails to load is traced by the loader; the screen goes on without it.
    display::AssetLoader::loadSound(path, [fire](const Ref<display::Sound>&) { fire(); });
}

void LoadingState::onLoad() {
    // The music plays on during loading and stops only now, and only if the screen was constructed
    // with stopMusic.
    if (stopMusic && NxG::sound && NxG::sound->music) NxG::sound->music->stop();
    NxG::switchState(target);
}

void LoadingState::update(Float elapsed) {
    MusicBeatState::update(elapsed);
}

void LoadingState::beatHit() {
    MusicBeatState::beatHit();
    if (logo) logo->animation->play("bump");
    // Flipped before it is used: danceLeft becomes true on the first beat if it started false, and
    // that beat plays "danceRight".
    danceLeft = !danceLeft;
    if (gfDance) gfDance->animation->play(danceLeft ? "danceRight" : "danceLeft");
}

void LoadingState::destroy() {
    MusicBeatState::destroy();
    callbacks = nullptr;
}

// ---- moving on ----

Ref<NxState> LoadingState::getNextState(Ref<NxState> target, Bool stopMusic) {
    // The number is used as it stands, so week 0 sets "week0" here, whereas introComplete loads
    // "tutorial" for it. storyWeek has to be set before this call.
    Paths::setCurrentLevel("week" + std::to_string(PlayState::storyWeek));
    if (stopMusic && NxG::sound && NxG::sound->music) NxG::sound->music->stop();
    return target;
}

void LoadingState::loadAndSwitchState(Ref<NxState> target, Bool stopMusic) {
    NxG::switchState(getNextState(std::move(target), stopMusic));
}

std::string LoadingState::getSongPath() {
    return Paths::instPath(PlayState::SONG.get("song").toString());
}

std::string LoadingState::getVocalPath() {
    return Paths::voicesPath(PlayState::SONG.get("song").toString());
}

Ref<LoadingState::LibraryFuture> LoadingState::initSongsManifest() {
    // When the library is already registered, the caller gets a finished future and no manifest is
    // read again.
    if (Ref<display::AssetLibrary> library = display::Assets::getLibrary(kSongsLibrary))
        return LibraryFuture::completed(library);

    std::string path;
    if (auto known = display::Assets::libraryPaths.find(kSongsLibrary);
        known != display::Assets::libraryPaths.end()) {
        path = known->second;
    } else {
        // With no declared path the library's own name serves as the path. "songs" has 5
        // characters and ".bundle" has 7, so the suffix test fails and the path stays "songs".
        path = kSongsLibrary;
        const std::string bundle = ".bundle";
        if (path.size() >= bundle.size() &&
            path.compare(path.size() - bundle.size(), bundle.size(), bundle) == 0)
            path += "/library.json";
    }

    const std::string quoted = std::string("\"") + kSongsLibrary + "\"";
    auto future = make<LibraryFuture>();
    // The lambda holds its own reference to the future, so the future outlives this function until
    // the loader has answered.
    display::AssetLoader::loadManifest(path, [future, quoted](display::AssetLoader::ManifestStatus status,
                                                              const Ref<display::AssetLibrary>& library,
                                                              const std::string&) {
        using Status = display::AssetLoader::ManifestStatus;
        if (status == Status::UNREADABLE)
            return future->fail("There is no asset library with an ID of " + quoted);
        if (status == Status::UNPARSABLE)
            return future->fail("Cannot parse asset manifest for library " + quoted);
        if (!library) return future->fail("Cannot open library " + quoted);
        // The library is named and registered before the future completes, so whoever waits on it
        // can already find the library through getLibrary.
        library->name = kSongsLibrary;
        display::Assets::registerLibrary(kSongsLibrary, library);
        future->complete(library);
    });
    return future;
}

RT_REFLECT(LoadingState, "LoadingState", MusicBeatState) {
    r.field("target", &LoadingState::target);
    r.field("stopMusic", &LoadingState::stopMusic);
    r.field("callbacks", &LoadingState::callbacks);
    r.field("logo", &LoadingState::logo);
    r.field("gfDance", &LoadingState::gfDance);
    r.field("danceLeft", &LoadingState::danceLeft);
    r.staticField("MIN_TIME", &LoadingState::MIN_TIME);
    r.method("checkLibrary", &LoadingState::checkLibrary);
    r.method("checkLoadSong", &LoadingState::checkLoadSong);
    r.method("onLoad", &LoadingState::onLoad);
    r.staticMethod("getNextState", &LoadingState::getNextState, rt::defaults(false));
    r.staticMethod("loadAndSwitchState", &LoadingState::loadAndSwitchState, rt::defaults(false));
    r.staticMethod("getSongPath", &LoadingState::getSongPath);
    r.staticMethod("getVocalPath", &LoadingState::getVocalPath);
    // The argument types must match those of construct: the target state, then the stopMusic flag.
    r.factoryWith<Ref<NxState>, Bool>();
}
