// Script and video hooks, pause and focus.
//
// Sections: objects for the script bridge, the background video and its focus handlers,
// pause hooks, focus.

#include "source/PlayState.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "nexus/NxG.h"
#include "nexus/math/NxPoint.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/Conductor.h"
#include "source/DiscordClient.h"
#include "source/GlobalVideo.h"
#include "source/HelperFunctions.h"
#include "source/ModchartState.h"
#include "source/Note.h"
#include "source/Paths.h"
#include "source/PauseSubState.h"
#include "source/Ratings.h"
#include "source/SongAudioPreload.h"
#include "source/WebmHandler.h"

// ---- objects for the script bridge ----

void PlayState::addObject(Ref<NxBasic> object) {
    add(std::move(object));
}

// The slot stays empty, so the next object added takes the same depth.
void PlayState::removeObject(Ref<NxBasic> object) {
    remove(std::move(object));
}

// ---- the background video and its focus handlers ----

namespace {

// The file of a video path, resolved with its links, when it lies inside "assets/videos/";
// nullopt otherwise. Scripts choose the name, so "../../x" must not open any file.
std::optional<std::string> videoFile(const std::string& source) {
    constexpr const char* kFolder = "assets/videos/";
    if (source.rfind(kFolder, 0) != 0) return std::nullopt;
    const std::optional<std::string> file = Paths::filePath(source);
    if (!file) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(std::filesystem::current_path(ec) / "assets" / "videos", ec);
    if (ec) return std::nullopt;
    const std::filesystem::path real(*file);
    auto [inFolder, inReal] = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
    if (inFolder != folder.end() || inReal == real.end()) return std::nullopt;
    return file;
}

Ref<WebmHandler> currentWebm() {
    return GlobalVideo::isWebm ? GlobalVideo::webm : nullptr;
}

} // namespace

void PlayState::backgroundVideo(std::string source) {
    const std::optional<std::string> file = videoFile(source);
    if (!file) {
        TRACE("refused the video \"", source, "\": only files inside assets/videos/ play");
        return;
    }

    // A new background video replaces the one before: its player stops before its picture goes.
    if (webmHandler) {
        webmHandler->stop();
        GlobalVideo::release(webmHandler.get());
        webmHandler = nullptr;
        removeFocusHandlers();
    }
    if (videoSprite) {
        remove(videoSprite);
        videoSprite->destroy();
        videoSprite = nullptr;
    }
    removedVideo = false;

    useVideo = true;
    addFocusHandlers();

    webmHandler = WebmHandler::create();
    webmHandler->source("assets/videos/daWeirdVid/dontDelete.webm");
    webmHandler->makePlayer();
    if (webmHandler->webm) webmHandler->webm->name = "WEBM SHIT";
    GlobalVideo::setWebm(webmHandler);

    if (const Ref<WebmHandler> current = currentWebm()) {
        current->source(*file);
        current->clearPause();
        if (GlobalVideo::isWebm) current->updatePlayer();
        current->show();
        if (GlobalVideo::isWebm)
            current->restart();
        else
            current->play();
    }

    videoSprite = make<NxSprite>(-470, -30);
    const Ref<display::BitmapData> frame = webmHandler->webm ? webmHandler->webm->bitmapData : nullptr;
    if (frame) videoSprite->loadGraphic(rt::Dynamic(frame));
    videoSprite->setGraphicSize(rt::floatToInt(videoSprite->width * 1.2));

    // Behind the three characters: the video takes the earliest of their freed slots and the
    // characters follow it, dad at the end of the group.
    remove(gf);
    remove(boyfriend);
    remove(dad);
    add(videoSprite);
    add(gf);
    add(boyfriend);
    add(dad);

    TRACE("poggers");

    if (!songStarted)
        webmHandler->pause();
    else
        webmHandler->resume();
}

void PlayState::addFocusHandlers() {
    display::Stage* stage = NxG::get_stage();
    if (!stage) return;
    std::weak_ptr<rt::Object> weak = weak_from_this();
    stage->addEventListener(display::Event::DEACTIVATE, display::ListenerKey::of(this, &PlayState::focusOut),
                            [weak](display::Event&) {
                                if (auto self = std::static_pointer_cast<PlayState>(weak.lock()))
                                    self->focusOut();
                            });
    stage->addEventListener(display::Event::ACTIVATE, display::ListenerKey::of(this, &PlayState::focusIn),
                            [weak](display::Event&) {
                                if (auto self = std::static_pointer_cast<PlayState>(weak.lock()))
                                    self->focusIn();
                            });
}

void PlayState::removeFocusHandlers() {
    display::Stage* stage = NxG::get_stage();
    if (!stage) return;
    stage->removeEventListener(display::Event::DEACTIVATE,
                               display::ListenerKey::of(this, &PlayState::focusOut));
    stage->removeEventListener(display::Event::ACTIVATE, display::ListenerKey::of(this, &PlayState::focusIn));
}

void PlayState::checkVideoEnded() {
    if (!useVideo || removedVideo) return;
    const Ref<rt::Object> current = GlobalVideo::get();
    if (!current || !rt::Reflect::getProperty(current, "ended").toBool()) return;
    remove(videoSprite);
    removeFocusHandlers();
    removedVideo = true;
}

void PlayState::stopBackgroundVideo() {
    // `stop` is a method: reading it as a property gives null, so it is called by name.
    if (Ref<rt::Object> handler = GlobalVideo::get()) {
        try {
            rt::Reflect::callMethod(handler, "stop");
        } catch (const rt::Error&) {
            TRACE("The video handler has no stop");
        }
    }
    if (videoSprite) remove(videoSprite);
    removeFocusHandlers();
}

void PlayState::destroy() {
    // A song left through the pause or game-over screen no longer hears the keys or the focus;
    // a later play screen at the same address would otherwise find its own listeners taken.
    if (display::Stage* stage = NxG::get_stage()) {
        stage->removeEventListener(display::KeyboardEvent::KEY_DOWN,
                                   display::ListenerKey::of(this, &PlayState::handleInput));
        stage->removeEventListener(display::KeyboardEvent::KEY_UP,
                                   display::ListenerKey::of(this, &PlayState::releaseInput));
    }
    removeFocusHandlers();
    // A screen left during its countdown keeps the song's decoded audio for the next one.
    if (audioPreload) audioPreload->finish();
    // Otherwise every later song's pause screen and script functions would reach this
    // finished video, and its player would stay in memory for the rest of the run.
    if (useVideo && webmHandler) {
        GlobalVideo::release(webmHandler.get());
        if (!GlobalVideo::webm) webmHandler = nullptr;
    }
    // The next screen runs no script of this song, and what the statics lead to (the
    // characters, the receptors, the screen itself) would otherwise stay in memory until the
    // next song replaces it. A play screen that follows this one is created after this.
    closeScript();
    // Notes never spawned (a song left early) give their pooled points back too.
    for (const Ref<Note>& note : unspawnNotes)
        if (note) note->destroy();
    unspawnNotes.clear();
    // Made by every play but shown only by some, or taken off when done (the song's card): what
    // is no member is not destroyed with the screen.
    for (const Ref<NxSprite>& spare :
         {strumLine, start, Ref<NxSprite>(replayTxt), Ref<NxSprite>(botPlayState)})
        if (spare && (!members || std::ranges::find(*members, spare) == members->end())) spare->destroy();
    if (instance.get() == this) {
        // The script's pictures are destroyed with the screen; their ids belong to this play.
        ModchartState::forgetLuaSprites();
        instance = nullptr;
        // The stage that hides the opponent never adds it.
        if (dad && (!members || std::ranges::find(*members, dad) == members->end())) dad->destroy();
        dad = gf = nullptr;
        boyfriend = nullptr;
        strumLineNotes = playerStrums = cpuStrums = nullptr;
        songPosBG = nullptr;
        songPosBar = nullptr;
    }
    MusicBeatState::destroy();
}

// ---- pause hooks ----

void PlayState::openSubState(Ref<NxSubState> subState) {
    if (paused) {
        if (NxG::sound && NxG::sound->music) {
            NxG::sound->music->pause();
            if (vocals) vocals->pause();
        }
        DiscordClient::changePresence("PAUSED on " + SONG.get("song").toString() + " (" +
                                          storyDifficultyText + ") " + Ratings::GenerateLetterRank(accuracy),
                                      presenceScore(), iconRPC);
        if (startTimer && !startTimer->finished) startTimer->active = false;
    }
    MusicBeatState::openSubState(std::move(subState));
}

void PlayState::closeSubState() {
    if (paused) {
        if (NxG::sound && NxG::sound->music && !startingSong) resyncVocals();
        if (startTimer && !startTimer->finished) startTimer->active = true;
        paused = false;
        if (startTimer && startTimer->finished) {
            DiscordClient::changePresence(presenceDetails(), presenceScoreBelow(), iconRPC, true,
                                          songLength - Conductor::songPosition);
        } else {
            DiscordClient::changePresence(detailsText,
                                          SONG.get("song").toString() + " (" + storyDifficultyText + ") " +
                                              Ratings::GenerateLetterRank(accuracy),
                                          iconRPC);
        }
    }
    MusicBeatState::closeSubState();
}

// ---- focus ----

void PlayState::focusOut() {
    if (paused) return;
    persistentUpdate = false;
    persistentDraw = true;
    paused = true;
    if (NxG::sound && NxG::sound->music) {
        NxG::sound->music->pause();
        if (vocals) vocals->pause();
    }
    const auto [x, y] = playerOnScreen();
    openSubState(make<PauseSubState>(x, y));
}

void PlayState::focusIn() {}

std::pair<Float, Float> PlayState::playerOnScreen() const {
    if (!boyfriend) return {0, 0};
    NxPoint* at = boyfriend->getScreenPosition();
    const std::pair<Float, Float> position{at->x, at->y};
    at->put();
    return position;
}
