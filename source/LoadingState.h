#pragma once
// How the screens move on to the next one: the asset level of the current story week is
// selected and, when asked, the music stopped, before the switch to the target.
//
// The class also has a loading screen of its own (a bumping logo and a dancing girl while the
// song's audio and the week's libraries load, at least 1.5 s, then the switch), with the
// helpers it uses. No screen of the game opens it.

#include <string>

#include "nexus/NxSprite.h"
#include "platform/display/Assets.h"
#include "platform/display/Future.h"
#include "source/MultiCallback.h"
#include "source/MusicBeatState.h"

class LoadingState : public MusicBeatState {
    RT_CLASS(LoadingState)

    using LibraryFuture = display::Future<Ref<display::AssetLibrary>>;

    Ref<NxState> target;
    Bool stopMusic = false;
    Ref<MultiCallback> callbacks; // the pending loads; null after destroy
    Ref<NxSprite> logo;
    Ref<NxSprite> gfDance;
    Bool danceLeft = false;

    // Nothing reads it: the loading screen's least time is its own 1.5 s.
    static Float MIN_TIME;

    void construct(Ref<NxState> target, Bool stopMusic);

    void create() override;
    void update(Float elapsed) override;
    void beatHit() override;
    void destroy() override;

    // Throws "Missing library: " + name when no manifest path is known for it.
    void checkLibrary(const std::string& name);
    void checkLoadSong(const std::string& path);
    void onLoad();

    // Selects the level "week" + PlayState::storyWeek, stops the music when asked, and returns
    // the target itself.
    static Ref<NxState> getNextState(Ref<NxState> target, Bool stopMusic = false);
    static void loadAndSwitchState(Ref<NxState> target, Bool stopMusic = false);
    // The current chart's instrumental and vocals in the "songs" library.
    static std::string getSongPath();
    static std::string getVocalPath();
    // The "songs" library, registered from its manifest unless it is already there.
    static Ref<LibraryFuture> initSongsManifest();

private:
    void introComplete();
};
