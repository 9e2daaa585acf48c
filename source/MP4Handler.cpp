#include "source/MP4Handler.h"

#include <filesystem>
#include <utility>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/input/keyboard/NxKeyList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxTimer.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/LoadingState.h"

Ref<NxState> MP4Handler::finishCallback;
Ref<VlcBitmap> MP4Handler::vlcBitmap;
std::function<std::string()> MP4Handler::currentDirectory;

void MP4Handler::construct() {
    NxG::autoPause = false;
    if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
}

MP4Handler::~MP4Handler() {
    // A handler that goes before its video has finished takes the video with it, so no
    // orphaned player keeps playing over the next screen.
    if (playing_ && !finished_) release(playing_);
    stopListening();
}

void MP4Handler::playMP4(const std::string& path, Ref<NxState> callback, Ref<NxSprite> outputTo, Bool repeat,
                         Bool isWindow, Bool isFullscreen) {
    if (playing_ && !finished_) release(playing_); // one video per handler
    finishCallback = std::move(callback);
    vlcBitmap = make<VlcBitmap>();
    playing_ = vlcBitmap;
    finished_ = false;

    display::Stage* stage = NxG::get_stage();
    const Float stageHeight = stage ? stage->stageHeight : NxG::height;
    vlcBitmap->set_height(stageHeight);
    vlcBitmap->set_width(stageHeight * 1.7777777777777777);
    TRACE("Setting width to ", rt::floatToPrecision(vlcBitmap->get_width()));
    TRACE("Setting height to ", rt::floatToPrecision(stageHeight));

    // The bitmap and the stage outlive this handler: they hold it weakly.
    std::weak_ptr<rt::Object> weak = weak_from_this();
    auto on = [weak](void (MP4Handler::*method)()) {
        return [weak, method] {
            if (auto self = std::static_pointer_cast<MP4Handler>(weak.lock())) ((*self).*method)();
        };
    };
    vlcBitmap->onVideoReady = on(&MP4Handler::onVLCVideoReady);
    vlcBitmap->onComplete = on(&MP4Handler::onVLCComplete);
    vlcBitmap->onError = on(&MP4Handler::onVLCError);

    if (stage && !stage_.lock()) {
        stage->addEventListener(display::Event::ENTER_FRAME,
                                display::ListenerKey::of(this, &MP4Handler::update),
                                [weak](display::Event& e) {
                                    if (auto self = std::static_pointer_cast<MP4Handler>(weak.lock()))
                                        self->update(e);
                                });
        stage_ = std::static_pointer_cast<display::EventDispatcher>(stage->shared_from_this());
    }

    vlcBitmap->repeat = repeat ? -1 : 0;
    vlcBitmap->inWindow = isWindow;
    vlcBitmap->fullscreen = isFullscreen;
    NxG::addChildBelowMouse(vlcBitmap);
    vlcBitmap->play(checkFile(path));
    if (outputTo) {
        vlcBitmap->set_alpha(0);
        sprite = std::move(outputTo);
    }
}

std::string MP4Handler::checkFile(const std::string& fileName) {
    if (fileName.find(':') == std::string::npos) {
        std::string dir = currentDirectory ? currentDirectory() : std::filesystem::current_path().string();
        if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += "/";
        return "file:///" + dir + "/" + fileName;
    }
    if (fileName.find("file://") != std::string::npos || fileName.find("http") != std::string::npos)
        return fileName;
    return "file:///" + fileName;
}

void MP4Handler::update(display::Event&) {
    if (finished_ || !vlcBitmap) return;
    NxKeyList* just = NxG::keys ? NxG::keys->justPressed.get() : nullptr;
    // From the start: a video libVLC never opens can be skipped too.
    if (just && (just->get_ENTER() || just->get_SPACE())) onVLCComplete();
    if (!vlcBitmap) return;
    const Float master = NxG::sound ? NxG::sound->volume : 1;
    vlcBitmap->set_volume(master + 0.3);
    if (master <= 0.1) vlcBitmap->set_volume(0);
}

void MP4Handler::onVLCVideoReady() {
    TRACE("video loaded!");
    if (sprite && vlcBitmap && vlcBitmap->bitmapData) sprite->loadGraphic(rt::Dynamic(vlcBitmap->bitmapData));
}

void MP4Handler::onVLCComplete() {
    // An end polled in the frame of a skip, or an error after it, finishes nothing twice.
    if (finished_) return;
    finished_ = true;
    const Ref<VlcBitmap> bitmap = vlcBitmap;
    // Neither waits here: the player stops on its own thread. A video still opening is let go
    // at once rather than stopped and kept to the end of the fade.
    if (bitmap && bitmap->initComplete)
        bitmap->stop();
    else if (bitmap)
        bitmap->dispose();
    if (NxG::camera) NxG::camera->fade(NxColor(0xFF000000u), 0, false, nullptr, false);
    TRACE("Big, Big Chungus, Big Chungus!");
    std::weak_ptr<rt::Object> weak = weak_from_this();
    make<NxTimer>()->start(0.3, [weak, bitmap](NxTimer*) {
        if (finishCallback) NxG::switchState(LoadingState::getNextState(finishCallback, false));
        if (auto self = std::static_pointer_cast<MP4Handler>(weak.lock()))
            self->release(bitmap);
        else if (bitmap) {
            bitmap->dispose();
            if (NxG::game && NxG::game->contains(bitmap)) NxG::game->removeChild(bitmap);
        }
    });
}

void MP4Handler::onVLCError() {
    if (finished_) return;
    finished_ = true;
    const Ref<VlcBitmap> bitmap = vlcBitmap;
    if (finishCallback) NxG::switchState(LoadingState::getNextState(finishCallback, false));
    // The failed bitmap goes as a finished one does, with its libVLC instance.
    release(bitmap);
}

void MP4Handler::release(const Ref<VlcBitmap>& bitmap) {
    finished_ = true;
    stopListening();
    if (!bitmap) return;
    bitmap->dispose();
    if (NxG::game && NxG::game->contains(bitmap)) NxG::game->removeChild(bitmap);
}

void MP4Handler::stopListening() {
    if (auto stage = stage_.lock())
        stage->removeEventListener(display::Event::ENTER_FRAME,
                                   display::ListenerKey::of(this, &MP4Handler::update));
    stage_.reset();
}

RT_REFLECT(MP4Handler, "MP4Handler", rt::Object) {}
