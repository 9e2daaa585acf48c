#pragma once
// The engine's sound manager (NxG::sound): the music slot, the recycled list of sounds, the
// default groups, the global volume and mute every sound's effective volume includes, and
// the keys that change them, which write them to the save at once. The game object updates it once per step, destroys the sounds
// that do not persist at every state switch (all of them at a game reset) and pauses them
// while the window has lost focus.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nexus/group/NxTypedGroup.h"
#include "nexus/sound/NxSound.h"

class NxSoundGroup;

class SoundFrontEnd : public rt::Object {
    RT_CLASS(SoundFrontEnd)

    Ref<NxSound> music; // not a member of list
    Bool muted = false;
    std::function<void(Float)> volumeHandler; // told of every change of the audible volume
    // Key codes; they act when released.
    ArrayRef<Int> volumeUpKeys;
    ArrayRef<Int> volumeDownKeys;
    ArrayRef<Int> muteKeys;
    Bool soundTrayEnabled = true;
    Ref<NxSoundGroup> defaultMusicGroup;
    Ref<NxSoundGroup> defaultSoundGroup;
    Ref<NxTypedGroup<NxSound>> list;
    Float volume = 1; // 0..1, written through set_volume

    // Reads volume and mute from the save NxG::save is bound to now.
    void construct();

    void playMusic(const NxSound::Asset& asset, Float volume = 1.0, Bool looped = true,
                   const Ref<NxSoundGroup>& group = nullptr);
    Ref<NxSound> play(const NxSound::Asset& asset, Float volume = 1.0, Bool looped = false,
                      const Ref<NxSoundGroup>& group = nullptr, Bool autoDestroy = true,
                      std::function<void()> onComplete = nullptr);
    // Null with neither an asset nor a URL. Without an asset the sound streams the URL;
    // with autoPlay it starts once the data has arrived, before onLoad runs.
    Ref<NxSound> load(const NxSound::Asset& asset = nullptr, Float volume = 1.0, Bool looped = false,
                      const Ref<NxSoundGroup>& group = nullptr, Bool autoDestroy = false,
                      Bool autoPlay = false, const std::optional<std::string>& url = std::nullopt,
                      std::function<void()> onComplete = nullptr, std::function<void()> onLoad = nullptr);
    Ref<NxSound> loadHelper(const Ref<NxSound>& sound, Float volume, const Ref<NxSoundGroup>& group,
                            Bool autoPlay = false);
    void destroySound(const Ref<NxSound>& sound);
    void destroy(Bool forceDestroy = false);

    void update(Float elapsed);
    void onFocusLost();
    void onFocus();

    Float set_volume(Float value);
    void toggleMuted();
    void changeVolume(Float amount);
    void showSoundTray();
    // Public: the game calls it again after it binds NxG::save to its own save, which is
    // where the sound tray writes volume and mute.
    void loadSavedPrefs();
    // Writes volume and mute into the save NxG::save is bound to now; the keys and the
    // tray's hiding call it.
    void saveSoundPrefs();

private:
    // A sound from the list, dead or new, in the state of a new sound.
    Ref<NxSound> recycleSound();
};
