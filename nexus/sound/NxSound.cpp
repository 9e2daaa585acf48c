/*
 * Plays one sound through a single platform channel at a time. A load first resets the object and
 * then lets init() apply the new options; play(), resume(), looping, seeking and regained focus
 * all open their channel in startSound(), and stopChannel() closes it again. While a channel runs,
 * update() copies its position, works out the proximity factor and checks the end time, and
 * stopped() handles a completion whether the end time or the channel reported it. Volume changes
 * meet in updateTransform(), which multiplies the separate factors and hands the result to the
 * channel. Listeners and tweens refer to the sound weakly, so none of them prolongs its life.
 */
#include "nexus/sound/NxSound.h"

#include <algorithm>
#include <cmath>

#include "nexus/NxG.h"
#include "nexus/NxObject.h"
#include "nexus/math/NxPoint.h"
#include "nexus/sound/NxSoundGroup.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NumTween.h"
#include "platform/display/Assets.h"
#include "platform/display/IOErrorEvent.h"
#include "platform/display/Sound.h"
#include "platform/display/SoundChannel.h"
#include "platform/display/SoundTransform.h"

void NxSound::construct() {
    NxBasic::construct();
    reset();
}

// ---- loading

NxSound* NxSound::loadEmbedded(const Asset& asset, Bool loop, Bool destroyOnEnd,
                               std::function<void()> completion) {
    if (asset.missing()) return this;
    // The full reset also clears group, proximity target and volume, so those have to be set after
    // loading, not before.
    cleanup(true);
    // missing() has ruled out that both are empty, so without a sound the id is present and can be
    // dereferenced.
    if (asset.sound)
        _sound = asset.sound;
    else if (display::Assets::exists(*asset.id, display::AssetType::SOUND) ||
             display::Assets::exists(*asset.id, display::AssetType::MUSIC))
        _sound = display::Assets::getSound(*asset.id, true);
    return init(loop, destroyOnEnd, std::move(completion));
}

NxSound* NxSound::loadStream(const std::string& url, Bool loop, Bool destroyOnEnd,
                             std::function<void()> completion, std::function<void()> onLoad) {
    cleanup(true);
    auto stream = make<display::Sound>();
    _sound = stream;
    // Weak throughout: the platform sound's listener list must not keep this sound alive.
    auto weak = weak_from_this();
    stream->addEventListener(display::Sound::ID3, display::ListenerKey::of(this, &NxSound::gotID3),
                             [weak](display::Event&) {
                                 if (auto self = std::static_pointer_cast<NxSound>(weak.lock()))
                                     self->gotID3();
                             });
    // One shot each: whichever of "complete" and "ioError" comes ends the load. An event of a
    // stream this sound has since dropped for another is ignored.
    const auto completeKey = display::ListenerKey::of(this, &NxSound::loadStream);
    // The method pointers only identify the listeners: neither loadStream() nor dropSound() is
    // called by these events.
    const auto failedKey = display::ListenerKey::of(this, &NxSound::dropSound);
    // Captures the keys by value and works on the event's target, so both listeners can be removed
    // even after this sound is gone.
    auto unlisten = [completeKey, failedKey](display::Event& e) {
        if (auto* target = e.target) {
            target->removeEventListener(display::Event::COMPLETE, completeKey);
            target->removeEventListener(display::IOErrorEvent::IO_ERROR, failedKey);
        }
    };
    stream->addEventListener(display::Event::COMPLETE, completeKey,
                             [weak, unlisten, onLoad = std::move(onLoad)](display::Event& e) {
                                 auto call = onLoad; // removing the listener destroys this closure
                                 unlisten(e);
                                 auto self = std::static_pointer_cast<NxSound>(weak.lock());
                                 if (!self || e.target != self->_sound.get()) return;
                                 // init() stored the length known when loading began, so it is
                                 // read again now that the data is here. endTime keeps whatever
                                 // init() or play() gave it.
                                 self->_length = self->_sound->length;
                                 if (call) call();
                             });
    stream->addEventListener(display::IOErrorEvent::IO_ERROR, failedKey,
                             [weak, unlisten, url](display::Event& e) {
                                 const std::string reason = static_cast<display::IOErrorEvent&>(e).text;
                                 unlisten(e);
                                 auto self = std::static_pointer_cast<NxSound>(weak.lock());
                                 if (!self || e.target != self->_sound.get()) return;
                                 // A URL may be long; its start names it well enough.
                                 TRACE("Cannot stream sound from ",
                                       url.size() > 120 ? url.substr(0, 120) + "..." : url, ": ", reason);
                             });
    // The listeners are registered first, so that an event raised as early as inside load() still
    // finds them.
    stream->load(url);
    return init(loop, destroyOnEnd, std::move(completion));
}

void NxSound::gotID3() {
    if (!_sound) return;
    name = _sound->id3.songName;
    artist = _sound->id3.artist;
}

NxSound* NxSound::init(Bool loop, Bool destroyOnEnd, std::function<void()> completion) {
    looped = loop;
    autoDestroy = destroyOnEnd;
    updateTransform();
    set_exists(true);
    onComplete = std::move(completion);
    _length = _sound ? _sound->length : 0;
    // Stands until play() replaces it with its own end argument, which is absent by default.
    endTime = _length;
    return this;
}

// Only stores the settings; the factor and the pan are computed by update(), and so only while a
// channel runs. Any later load or reset clears them.
NxSound* NxSound::proximity(Float atX, Float atY, const Ref<NxObject>& target, Float radius, Bool pan) {
    x = atX;
    y = atY;
    _target = target;
    _radius = radius;
    _proximityPan = pan;
    return this;
}

// ---- playback

NxSound* NxSound::play(Bool forceRestart, Float startTime, std::optional<Float> end) {
    if (!exists) return this;
    // A forced restart rewinds and clears the pause, so startTime counts. Without force, a playing
    // sound is left alone and a paused one continues from its kept position, ignoring startTime;
    // the end time is replaced in both cases where a channel is started.
    if (forceRestart)
        cleanup(false, true);
    else if (get_playing())
        return this;
    startSound(_paused ? _time : startTime);
    endTime = end;
    return this;
}

NxSound* NxSound::pause() {
    if (!_channel) return this;
    // The position must be read before cleanup() lets the channel go. Passing false for rewind
    // then keeps it for resume().
    _time = _channel->get_position();
    _paused = true;
    cleanup(false, false);
    return this;
}

NxSound* NxSound::resume() {
    if (_paused) startSound(_time);
    return this;
}

NxSound* NxSound::stop() {
    cleanup(autoDestroy, true);
    return this;
}

// Callers must have closed the previous channel, because _channel is overwritten here without
// removing its listener. Does nothing without data. Looping is left to stopped(), which opens a
// new channel for each round.
void NxSound::startSound(Float startTime) {
    if (!_sound) return;
    _time = startTime;
    _paused = false;
    _channel = _sound->play(startTime, 0, _transform);
    if (_channel) {
        // Weak: the channel's listener list must not keep the sound that holds the channel.
        _channel->addEventListener(display::SoundChannel::SOUND_COMPLETE,
                                   display::ListenerKey::of(this, &NxSound::stopped),
                                   [weak = weak_from_this()](display::Event&) {
                                       if (auto self = std::static_pointer_cast<NxSound>(weak.lock()))
                                           self->stopped();
                                   });
        set_active(true);
    } else {
        // The platform gave no channel. Clearing exists makes later play() calls return at once.
        set_exists(false);
        set_active(false);
    }
}

// Removes only the ID3 listener. The load listeners of a stream may stay registered, but they
// compare the event's target with _sound and ignore a stream that was dropped.
void NxSound::dropSound() {
    if (!_sound) return;
    _sound->removeEventListener(display::Sound::ID3, display::ListenerKey::of(this, &NxSound::gotID3));
    _sound = nullptr;
}

// The completion listener goes before the stop, so stopping by hand cannot be taken for a
// completion and run onComplete.
void NxSound::stopChannel() {
    if (!_channel) return;
    _channel->removeEventListener(display::SoundChannel::SOUND_COMPLETE,
                                  display::ListenerKey::of(this, &NxSound::stopped));
    _channel->stop();
    _channel = nullptr;
}

// ---- time and volume

Float NxSound::set_volume(Float value) {
    // The field is clamped but the caller gets its argument back: 1.5 is stored as 1 and returned
    // as 1.5.
    _volume = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); // NaN would stick
    updateTransform();
    return value;
}

void NxSound::volumeTween(Float value) {
    set_volume(value);
}

Float NxSound::get_time() const {
    return _channel ? _channel->get_position() : _time;
}

// A running sound jumps by closing its channel and opening another at the new time. Otherwise the
// time is only stored: a paused sound resumes from it, while play() on a sound that is not paused
// overwrites it with startTime.
Float NxSound::set_time(Float time) {
    if (get_playing()) {
        stopChannel();
        set_active(false);
        _time = 0;
        _paused = false;
        startSound(time);
    }
    _time = time;
    return time;
}

Ref<NxSoundGroup> NxSound::set_group(const Ref<NxSoundGroup>& newGroup) {
    Ref<NxSoundGroup> old = group.lock();
    if (old == newGroup) return newGroup;
    // The field changes before the lists do, because add() and remove() look at it or call back in
    // here. Moving from A to B, A no longer finds itself named and B's nested call returns at the
    // equality test.
    group = newGroup;
    // Held strongly, since the old group's list may own the last reference to this sound.
    Ref<NxSound> self = selfAs<NxSound>();
    if (old) old->remove(self);
    if (newGroup) newGroup->add(self);
    updateTransform();
    return newGroup;
}

Float NxSound::effectiveVolume() const {
    const SoundFrontEnd* front = NxG::sound.get();
    const Float global = front ? (front->muted ? 0 : 1) * front->volume : 1;
    Ref<NxSoundGroup> owner = group.lock();
    return global * (owner ? owner->volume : 1) * _volume * _volumeAdjust;
}

void NxSound::updateTransform() {
    // A destroyed sound has no transform; a group may still list it.
    if (!_transform) return;
    _transform->volume = effectiveVolume();
    if (_channel) _channel->set_soundTransform(_transform);
}

void NxSound::update(Float) {
    if (!_channel) return;
    // Kept as the last known position, which get_time() reports once the channel is gone.
    _time = _channel->get_position();
    Float factor = 1;
    // Without a radius there is no distance to scale by (and 0 / 0 would reach the mixer).
    if (_target && _radius > 0) {
        NxPoint* at = NxPoint::get(x, y);
        NxPoint* targetAt = _target->getPosition(NxPoint::get());
        // With a radius of 200, a target 50 away gives 0.25 and so a factor of 0.75; at 200 or
        // beyond the factor is 0.
        const Float distance = targetAt->distanceTo(at) / _radius;
        at->put();
        targetAt->put();
        factor = std::clamp(1 - distance, 0.0, 1.0);
        // The sign follows the side the sound is on: a sound at x 150 with its target at x 50 and
        // a radius of 200 pans to 0.5.
        if (_proximityPan) _transform->pan = std::clamp((x - _target->x) / _radius, -1.0, 1.0);
    }
    _volumeAdjust = factor;
    updateTransform();
    const Float volume = _transform->volume;
    // Dividing by the sent volume makes the amplitudes independent of it: a peak of 0.3 at volume
    // 0.5 reads 0.6. At volume 0 there is nothing to divide by.
    if (volume > 0) {
        amplitudeLeft = _channel->get_leftPeak() / volume;
        amplitudeRight = _channel->get_rightPeak() / volume;
        amplitude = (amplitudeLeft + amplitudeRight) * 0.5;
    } else {
        amplitudeLeft = amplitudeRight = amplitude = 0;
    }
    // Stays last, since stopped() runs the user's callback and may reset the sound.
    if (endTime && _time >= *endTime) stopped();
}

// ---- completion and cleanup

void NxSound::stopped() {
    const Ref<NxSound> self = selfAs<NxSound>(); // the callback may drop the last reference
    // A copy: the callback may reset or reload the sound, which replaces the field.
    if (std::function<void()> callback = onComplete) callback();
    if (looped) {
        cleanup(false, true);
        // The end time is left as it was, so a loopTime of 2000 with an end of 5000 repeats that
        // stretch. exists is tested because the callback may have destroyed the sound while looped
        // is still set.
        if (exists && !_channel) startSound(loopTime);
    } else {
        cleanup(autoDestroy, true);
    }
}

// Destroying resets everything and ignores rewind. Otherwise the data stays loaded, and rewind
// decides whether the position and the pause survive, as pause() needs.
void NxSound::cleanup(Bool destroySound, Bool rewind) {
    if (destroySound) {
        reset();
        return;
    }
    stopChannel();
    set_active(false);
    if (rewind) {
        _time = 0;
        _paused = false;
    }
}

void NxSound::reset() {
    // Comes first because it closes the channel and drops the transform; a fresh transform is made
    // below. exists stays false until init() sets it.
    destroy();
    x = y = 0;
    name.reset();
    artist.reset();
    amplitude = amplitudeLeft = amplitudeRight = 0;
    autoDestroy = false;
    onComplete = nullptr;
    // Clears this side only. The group's list is not touched, and NxSoundGroup::remove() allows
    // for that.
    group.reset();
    looped = false;
    loopTime = 0;
    endTime = 0;
    fadeTween = nullptr;
    _sound = nullptr;
    _channel = nullptr;
    _transform = make<display::SoundTransform>(1, 0);
    _paused = false;
    _volume = 1;
    _time = 0;
    _length = 0;
    _volumeAdjust = 1;
    _target = nullptr;
    _radius = 0;
    _proximityPan = false;
    _alreadyPaused = false;
    set_visible(false);
}

void NxSound::kill() {
    NxBasic::kill();
    // Stops and rewinds but keeps the loaded data.
    cleanup(false, true);
}

void NxSound::destroy() {
    _transform = nullptr;
    set_exists(false);
    set_active(false);
    _target = nullptr;
    name.reset();
    artist.reset();
    stopChannel();
    dropSound();
    onComplete = nullptr;
    // A fade left running would write into the sound once it is recycled for another use.
    if (Ref<NxTween> fade = std::move(fadeTween)) fade->cancel();
    NxBasic::destroy();
}

// ---- fades

void NxSound::startFade(Float from, Float to, Float duration, NxTween::Callback callback) {
    // One fade at a time: the old one is cancelled before the new one starts. Moving it out first
    // leaves the field empty while cancel() runs.
    if (Ref<NxTween> old = std::move(fadeTween)) old->cancel();
    rt::Dynamic options;
    if (callback) {
        options = rt::Dynamic::record();
        // Adapts the typed callback to the dynamic call of the tween options; called without
        // arguments, it passes null.
        options.set("onComplete", rt::Dynamic::function([callback](const rt::Args& args) {
                        callback(args.empty() ? nullptr : args[0].as<NxTween>().get());
                        return rt::Dynamic();
                    }));
    }
    // Each value goes through set_volume(), so a fade beyond 0 to 1 is clamped.
    fadeTween = NxTween::num(from, to, duration, options, [weak = weak_from_this()](Float value) {
        if (auto self = std::static_pointer_cast<NxSound>(weak.lock())) self->volumeTween(value);
    });
}

NxSound* NxSound::fadeIn(Float duration, Float from, Float to, NxTween::Callback callback) {
    // A paused sound continues from its position here, and one already playing is not restarted.
    if (!get_playing()) play();
    startFade(from, to, duration, std::move(callback));
    return this;
}

NxSound* NxSound::fadeOut(Float duration, Float to, NxTween::Callback callback) {
    // Starts from the current volume, so a fade-in interrupted at 0.4 falls from 0.4 without a
    // jump. Reaching the target does not stop the channel.
    startFade(_volume, to, duration, std::move(callback));
    return this;
}

// ---- focus

void NxSound::onFocusLost() {
    // Remembers whether the pause was there before the focus went, so that onFocus() restarts only
    // what the loss of focus paused. A sound at rest has no channel, so pause() leaves it
    // unmarked.
    _alreadyPaused = _paused;
    pause();
}

void NxSound::onFocus() {
    if (!_alreadyPaused && _paused) startSound(_time);
}

RT_REFLECT(NxSound, "nexus.sound.NxSound", NxBasic) {
    r.field("x", &NxSound::x);
    r.field("y", &NxSound::y);
    r.field("persist", &NxSound::persist);
    r.field("looped", &NxSound::looped);
    r.field("loopTime", &NxSound::loopTime);
    r.field("autoDestroy", &NxSound::autoDestroy);
    r.field("amplitude", &NxSound::amplitude);
    r.field("amplitudeLeft", &NxSound::amplitudeLeft);
    r.field("amplitudeRight", &NxSound::amplitudeRight);
    r.computed("volume", &NxSound::get_volume, &NxSound::set_volume);
    r.computed("time", &NxSound::get_time, &NxSound::set_time);
    // length and playing have no setter here, while volume and time go through theirs, so a write
    // by name also reaches the channel.
    r.computed("length", &NxSound::get_length, nullptr);
    r.computed("playing", &NxSound::get_playing, nullptr);
    r.method("volumeTween", &NxSound::volumeTween);
    r.method("destroy", &NxSound::destroy);
    r.factory();
}
