#include "nexus/system/frontEnds/SoundFrontEnd.h"

#include <algorithm>
#include <cmath>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/sound/NxSoundGroup.h"
#include "nexus/system/ui/NxSoundTray.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "platform/display/Assets.h"

void SoundFrontEnd::construct() {
    volume = 1;
    list = make<NxTypedGroup<NxSound>>();
    defaultSoundGroup = make<NxSoundGroup>();
    defaultMusicGroup = make<NxSoundGroup>();
    soundTrayEnabled = true;
    muteKeys = rt::newArray<Int>({NxKey::ZERO, NxKey::NUMPADZERO});
    volumeDownKeys = rt::newArray<Int>({NxKey::MINUS, NxKey::NUMPADMINUS});
    volumeUpKeys = rt::newArray<Int>({NxKey::PLUS, NxKey::NUMPADPLUS});
    muted = false;
    loadSavedPrefs();
}

void SoundFrontEnd::loadSavedPrefs() {
    if (!NxG::save || !NxG::save->data.isRecord()) return;
    const rt::Dynamic& data = NxG::save->data;
    const rt::Dynamic saved = data.get("volume");
    // A value that is no number (NaN included) keeps the volume as it is.
    if (saved.isNumber() && !std::isnan(saved.toFloat())) set_volume(saved.toFloat());
    const rt::Dynamic mute = data.get("mute");
    if (!mute.isNull()) muted = mute.toBool();
}

// ---- music and sounds

void SoundFrontEnd::playMusic(const NxSound::Asset& asset, Float vol, Bool looped,
                              const Ref<NxSoundGroup>& group) {
    if (!music)
        music = make<NxSound>();
    else if (music->active)
        music->stop();
    Ref<NxSound> track = music; // the load may run game code that replaces the slot
    track->loadEmbedded(asset, looped, false);
    track->set_volume(vol);
    track->persist = true;
    track->set_group(group ? group : defaultMusicGroup);
    track->play();
}

Ref<NxSound> SoundFrontEnd::recycleSound() {
    Ref<NxSound> sound = list->recycle(nullptr, [] { return make<NxSound>(); });
    // A sound destroyed at a switch has no transform: without the reset, a load that finds
    // nothing would leave it revived yet unable to take a volume.
    sound->reset();
    return sound;
}

Ref<NxSound> SoundFrontEnd::play(const NxSound::Asset& asset, Float vol, Bool looped,
                                 const Ref<NxSoundGroup>& group, Bool autoDestroy,
                                 std::function<void()> onComplete) {
    NxSound::Asset resolved;
    if (asset.sound) {
        resolved = asset;
    } else if (asset.id && (display::Assets::exists(*asset.id, display::AssetType::SOUND) ||
                            display::Assets::exists(*asset.id, display::AssetType::MUSIC))) {
        resolved = display::Assets::getSound(*asset.id, true);
    }
    Ref<NxSound> sound = recycleSound();
    sound->loadEmbedded(resolved, looped, autoDestroy, std::move(onComplete));
    return loadHelper(sound, vol, group, true);
}

Ref<NxSound> SoundFrontEnd::load(const NxSound::Asset& asset, Float vol, Bool looped,
                                 const Ref<NxSoundGroup>& group, Bool autoDestroy, Bool autoPlay,
                                 const std::optional<std::string>& url, std::function<void()> onComplete,
                                 std::function<void()> onLoad) {
    if (asset.missing() && !url) return nullptr;
    Ref<NxSound> sound = recycleSound();
    if (!asset.missing()) {
        sound->loadEmbedded(asset, looped, autoDestroy, std::move(onComplete));
        loadHelper(sound, vol, group, autoPlay);
        if (onLoad && sound->_sound) onLoad();
        return sound;
    }
    std::function<void()> loaded = std::move(onLoad);
    if (autoPlay) {
        // Weak: the callback is stored in the sound's own stream listener.
        loaded = [weak = std::weak_ptr<NxSound>(sound), then = std::move(loaded)] {
            auto call = then; // playing may run game code that reloads the sound
            if (auto played = weak.lock()) played->play();
            if (call) call();
        };
    }
    sound->loadStream(*url, looped, autoDestroy, std::move(onComplete), std::move(loaded));
    loadHelper(sound, vol, group, false);
    return sound;
}

Ref<NxSound> SoundFrontEnd::loadHelper(const Ref<NxSound>& sound, Float vol, const Ref<NxSoundGroup>& group,
                                       Bool autoPlay) {
    sound->set_volume(vol);
    if (autoPlay) sound->play();
    sound->set_group(group ? group : defaultSoundGroup);
    return sound;
}

void SoundFrontEnd::destroySound(const Ref<NxSound>& sound) {
    if (!sound) return;
    defaultMusicGroup->remove(sound);
    defaultSoundGroup->remove(sound);
    sound->destroy();
}

void SoundFrontEnd::destroy(Bool forceDestroy) {
    if (music && (forceDestroy || !music->persist)) {
        Ref<NxSound> track = std::move(music);
        destroySound(track);
    }
    for (Int i = 0; i < list->length; ++i) {
        Ref<NxSound> sound = (*list->members)[static_cast<size_t>(i)];
        if (sound && (forceDestroy || !sound->persist)) destroySound(sound);
    }
}

// ---- per step

void SoundFrontEnd::update(Float elapsed) {
    if (Ref<NxSound> track = music; track && track->active) track->update(elapsed);
    if (list->active) list->update(elapsed);
    // On release, not on press; only the first kind of key released acts. Keys typed into a
    // text field are the field's.
    Ref<NxKeyboard> keys = NxG::keys;
    if (!keys) return;
    if (keys->releasedForGame(muteKeys))
        toggleMuted();
    else if (keys->releasedForGame(volumeUpKeys))
        changeVolume(0.1);
    else if (keys->releasedForGame(volumeDownKeys))
        changeVolume(-0.1);
}

void SoundFrontEnd::onFocusLost() {
    if (Ref<NxSound> track = music) track->onFocusLost();
    for (Int i = 0; i < list->length; ++i)
        if (Ref<NxSound> sound = (*list->members)[static_cast<size_t>(i)]) sound->onFocusLost();
}

void SoundFrontEnd::onFocus() {
    if (Ref<NxSound> track = music) track->onFocus();
    for (Int i = 0; i < list->length; ++i)
        if (Ref<NxSound> sound = (*list->members)[static_cast<size_t>(i)]) sound->onFocus();
}

// ---- volume and mute

Float SoundFrontEnd::set_volume(Float value) {
    const Float clamped = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); // NaN would stick
    // A copy: the handler may replace itself.
    if (auto handler = volumeHandler) handler(muted ? 0 : clamped);
    return volume = clamped;
}

void SoundFrontEnd::toggleMuted() {
    muted = !muted;
    if (auto handler = volumeHandler) handler(muted ? 0 : volume);
    saveSoundPrefs();
    showSoundTray();
}

void SoundFrontEnd::changeVolume(Float amount) {
    muted = false;
    set_volume(volume + amount);
    saveSoundPrefs();
    showSoundTray();
}

// At each change, not only once the tray has hidden: a close ends the game without its
// teardown and its closing write, so a change kept only in memory would be lost.
void SoundFrontEnd::saveSoundPrefs() {
    Ref<NxSave> save = NxG::save;
    if (!save || !save->data.isRecord()) return;
    save->data.set("mute", muted);
    save->data.set("volume", volume);
    if (!save->flush()) TRACE("The volume could not be written");
}

void SoundFrontEnd::showSoundTray() {
    if (!soundTrayEnabled || !NxG::game) return;
    if (Ref<NxSoundTray> tray = NxG::game->soundTray) tray->show(false);
}

RT_REFLECT(SoundFrontEnd, "nexus.system.frontEnds.SoundFrontEnd", rt::Object) {
    r.field("music", &SoundFrontEnd::music);
    r.field("muted", &SoundFrontEnd::muted);
    r.field("soundTrayEnabled", &SoundFrontEnd::soundTrayEnabled);
    r.field("defaultMusicGroup", &SoundFrontEnd::defaultMusicGroup);
    r.field("defaultSoundGroup", &SoundFrontEnd::defaultSoundGroup);
    r.property("volume", &SoundFrontEnd::volume, &SoundFrontEnd::set_volume);
    r.method("toggleMuted", &SoundFrontEnd::toggleMuted);
    r.method("changeVolume", &SoundFrontEnd::changeVolume);
    r.method("loadSavedPrefs", &SoundFrontEnd::loadSavedPrefs);
    r.method("saveSoundPrefs", &SoundFrontEnd::saveSoundPrefs);
}
