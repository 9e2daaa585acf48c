#pragma once
// One playable sound or music track: loads an asset or streams a URL, plays it on a platform
// channel, keeps its own position (milliseconds, read from the channel at the moment asked while
// it plays), loops, stops at an end time, pauses and resumes, follows the window focus, and sends
// the channel the effective volume: global mute and volume x group volume x own volume x
// proximity factor.
//
// `exists` marks a loaded sound (false after construction, reset or destroy); `active` is
// true exactly while a channel runs, so the front end updates only playing sounds.
//
// Sections: loading, playback, time and volume, completion and cleanup, fades, focus.

#include <functional>
#include <optional>
#include <string>

#include "nexus/NxBasic.h"
#include "nexus/tweens/NxTween.h"

namespace display {
class Event;
class Sound;
class SoundChannel;
class SoundTransform;
} // namespace display

class NxObject;
class NxSoundGroup;

class NxSound : public NxBasic {
    RT_CLASS(NxSound)

    Float x = 0, y = 0;   // for proximity volume and pan only
    Bool persist = false; // spared by the front end's non-forced destroy
    std::optional<std::string> name;
    std::optional<std::string> artist;
    Float amplitude = 0;
    Float amplitudeLeft = 0;
    Float amplitudeRight = 0;
    Bool autoDestroy = false;         // a completion without looping resets the sound
    std::function<void()> onComplete; // each completion, before looping or cleaning up
    // Weak: a group does not own its sounds and a sound does not own its group; the group
    // lists the sound, so holding it back would make a cycle.
    WeakRef<NxSoundGroup> group;
    Bool looped = false;
    Float loopTime = 0;
    std::optional<Float> endTime = 0; // absent: runs until the data runs out
    Ref<NxTween> fadeTween;
    Ref<display::Sound> _sound;
    Ref<display::SoundChannel> _channel; // present exactly while playing
    Ref<display::SoundTransform> _transform;
    Bool _paused = false;
    Float _volume = 1;
    Float _time = 0;
    Float _length = 0;
    Float _volumeAdjust = 1;
    Ref<NxObject> _target;
    Float _radius = 0;
    Bool _proximityPan = false;
    Bool _alreadyPaused = false;

    void construct();

    // What a sound plays: a platform sound, or an asset id looked up as SOUND, then MUSIC.
    struct Asset {
        Ref<display::Sound> sound;
        std::optional<std::string> id;
        Asset() = default;
        Asset(std::nullptr_t) {}
        Asset(Ref<display::Sound> s) : sound(std::move(s)) {}
        Asset(std::string assetId) : id(std::move(assetId)) {}
        Asset(const char* assetId) : id(std::string(assetId)) {}
        Bool missing() const { return !sound && !id; }
    };

    // A missing asset changes nothing; an unknown id leaves the sound loaded without data.
    NxSound* loadEmbedded(const Asset& asset, Bool looped = false, Bool autoDestroy = false,
                          std::function<void()> onComplete = nullptr);
    // Streams OGG Vorbis from an http or https URL. The sound exists at once, without data;
    // when the data has arrived its length is set and onLoad runs. A failure is traced and
    // leaves the sound without data. Reloading or resetting the sound drops the stream.
    NxSound* loadStream(const std::string& url, Bool looped = false, Bool autoDestroy = false,
                        std::function<void()> onComplete = nullptr, std::function<void()> onLoad = nullptr);
    NxSound* init(Bool looped = false, Bool autoDestroy = false, std::function<void()> onComplete = nullptr);
    // Volume and pan follow the distance from (x, y) to the target within radius.
    NxSound* proximity(Float x, Float y, const Ref<NxObject>& target, Float radius, Bool pan = true);

    NxSound* play(Bool forceRestart = false, Float startTime = 0,
                  std::optional<Float> endTime = std::nullopt);
    NxSound* pause();
    NxSound* resume();
    NxSound* stop();
    void startSound(Float startTime);

    Float get_volume() const { return _volume; }
    Float set_volume(Float value);
    // While a channel plays, the channel's position now: a screen that sets the song clock
    // from it in its update reads this step's sample, not the one of the sound's own update.
    Float get_time() const;
    Float set_time(Float time);
    Float get_length() const { return _length; }
    Bool get_playing() const { return _channel != nullptr; }
    Ref<NxSoundGroup> get_group() const { return group.lock(); }
    Ref<NxSoundGroup> set_group(const Ref<NxSoundGroup>& group);
    // The volume sent to the channel: 0 while the engine is muted.
    Float effectiveVolume() const;
    void updateTransform();
    void volumeTween(Float value);

    void update(Float elapsed) override;
    void stopped();
    // Name and artist from the stream's tags.
    void gotID3();
    void cleanup(Bool destroySound, Bool rewind = true);
    void reset();
    void kill() override;
    void destroy() override;

    NxSound* fadeIn(Float duration = 1, Float from = 0, Float to = 1, NxTween::Callback onComplete = nullptr);
    NxSound* fadeOut(Float duration = 1, Float to = 0, NxTween::Callback onComplete = nullptr);

    void onFocusLost();
    void onFocus();

private:
    void stopChannel();
    void dropSound();
    void startFade(Float from, Float to, Float duration, NxTween::Callback onComplete);
};
