#include "platform/app/AudioMixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace app {

void mixVoices(std::span<Voice* const> voices, float* out, int64_t frames) {
    std::fill(out, out + frames * 2, 0.0f);
    for (Voice* v : voices) {
        if (v->finished || !v->pcm) continue;
        const int64_t total = v->pcm->frames();
        const float* data = v->pcm->samples.data();
        // A volume or pan computed from bad data (a NaN read from a save, say) must not reach
        // the device as NaN samples or as a phase-inverted side: no sound instead, pan in range.
        const float volume = std::isfinite(v->volume) && v->volume > 0 ? v->volume : 0.0f;
        const float pan = std::isnan(v->pan) ? 0.0f : std::clamp(v->pan, -1.0f, 1.0f);
        const float left = volume * (pan > 0 ? 1 - pan : 1);
        const float right = volume * (pan < 0 ? 1 + pan : 1);
        float leftPeak = 0, rightPeak = 0;
        int64_t done = 0;
        while (done < frames) {
            if (v->frame >= total) {
                // A pass that starts at or past the end would loop forever without sound.
                if (v->loopsLeft > 0 && v->startFrame < total) {
                    --v->loopsLeft;
                    v->frame = v->startFrame;
                } else {
                    break;
                }
            }
            const int64_t take = std::min(frames - done, total - v->frame);
            const float* in = data + v->frame * 2;
            float* to = out + done * 2;
            for (int64_t i = 0; i < take; ++i) {
                const float l = in[2 * i] * left, r = in[2 * i + 1] * right;
                to[2 * i] += l;
                to[2 * i + 1] += r;
                leftPeak = std::max(leftPeak, std::fabs(l));
                rightPeak = std::max(rightPeak, std::fabs(r));
            }
            done += take;
            v->frame += take;
        }
        // Finished as soon as the data ran out, so completion does not wait for another render.
        if (v->frame >= total && (v->loopsLeft == 0 || v->startFrame >= total)) v->finished = true;
        v->leftPeak = std::min(leftPeak, 1.0f);
        v->rightPeak = std::min(rightPeak, 1.0f);
        v->playedBefore += v->chunkFrames;
        v->chunkFrames = done;
    }
}

AudioMixer& AudioMixer::shared() {
    static AudioMixer* mixer = new AudioMixer(); // never destroyed: the device thread may outlive statics
    return *mixer;
}

void AudioMixer::setClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
    resetClock();
}

void AudioMixer::resetClock() {
    line_.reset();
    // Times of the old clock mean nothing on the new one: positions go on from what was handed.
    lastFrame_ = handed_;
    std::fill(std::begin(chunkStarts_), std::end(chunkStarts_), handed_);
}

double AudioMixer::nowMs() const {
    std::lock_guard lock(mutex_);
    return nowLocked();
}

double AudioMixer::nowLocked() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

AudioMixer::Slot* AudioMixer::find(uint64_t id) {
    if (id == 0) return nullptr;
    for (Slot& s : slots_)
        if (s.id == id) return &s;
    return nullptr;
}

const AudioMixer::Slot* AudioMixer::find(uint64_t id) const {
    return const_cast<AudioMixer*>(this)->find(id);
}

uint64_t AudioMixer::start(std::shared_ptr<const PcmBuffer> pcm, int64_t startFrame, int64_t loops,
                           float volume, float pan) {
    std::lock_guard lock(mutex_);
    for (Slot& s : slots_) {
        if (s.id != 0) continue;
        s = Slot();
        s.id = nextId_++;
        const int64_t total = pcm ? pcm->frames() : 0;
        s.voice.pcm = std::move(pcm);
        s.voice.startFrame = std::clamp<int64_t>(startFrame, 0, total);
        s.voice.frame = s.voice.startFrame;
        s.voice.loopsLeft = std::max<int64_t>(loops, 0);
        s.voice.volume = volume;
        s.voice.pan = pan;
        s.passes = s.voice.loopsLeft + 1;
        return s.id;
    }
    return 0;
}

void AudioMixer::stop(uint64_t id) {
    std::lock_guard lock(mutex_);
    if (Slot* s = find(id)) *s = Slot();
}

void AudioMixer::setTransform(uint64_t id, float volume, float pan) {
    std::lock_guard lock(mutex_);
    if (Slot* s = find(id)) {
        s->voice.volume = volume;
        s->voice.pan = pan;
    }
}

int64_t AudioMixer::deviceFrameNow() const {
    if (!line_.locked()) return lastFrame_;
    // The device plays the chunk handed before the newest one, give or take the jitter of the
    // callbacks: the reading stays between the start of the chunk before that and the end of
    // what was handed. The small allowance absorbs rounding on an exact frame boundary.
    const double lo = static_cast<double>(chunkStarts_[2]), hi = static_cast<double>(handed_);
    const double frame = std::floor(line_.frameAt(nowLocked()) + 1e-6);
    const int64_t now = static_cast<int64_t>(std::isnan(frame) ? lo : std::clamp(frame, lo, hi));
    lastFrame_ = std::max(lastFrame_, now);
    return lastFrame_;
}

int64_t AudioMixer::playedNow(const Slot& slot) const {
    if (slot.firstFrame < 0) return 0;
    const int64_t rendered = slot.voice.playedBefore + slot.voice.chunkFrames;
    return std::clamp<int64_t>(deviceFrameNow() - slot.firstFrame, 0, rendered);
}

int64_t AudioMixer::position(uint64_t id) const {
    std::lock_guard lock(mutex_);
    const Slot* s = find(id);
    if (!s) return -1;
    const Voice& v = s->voice;
    const int64_t total = v.pcm ? v.pcm->frames() : 0;
    const int64_t passLength = total - v.startFrame;
    const int64_t played = playedNow(*s);
    if (passLength <= 0 || played >= passLength * s->passes) return total;
    return v.startFrame + played % passLength;
}

std::pair<float, float> AudioMixer::peaks(uint64_t id) const {
    std::lock_guard lock(mutex_);
    const Slot* s = find(id);
    if (!s || s->voice.finished) return {0.0f, 0.0f};
    return {s->voice.leftPeak, s->voice.rightPeak};
}

int AudioMixer::activeVoices() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Slot& s : slots_)
        n += s.id != 0;
    return n;
}

void AudioMixer::render(float* out, int64_t frames, std::optional<double> chunkStart) {
    std::lock_guard lock(mutex_);
    if (chunkStart)
        line_.exact(*chunkStart, handed_);
    else
        line_.callback(nowLocked(), handed_, frames);
    Voice* voices[kMaxVoices];
    size_t count = 0;
    for (Slot& s : slots_) {
        if (s.id == 0 || s.voice.finished) continue;
        if (s.firstFrame < 0) s.firstFrame = handed_;
        voices[count++] = &s.voice;
    }
    mixVoices(std::span<Voice* const>(voices, count), out, frames);
    chunkStarts_[2] = chunkStarts_[1];
    chunkStarts_[1] = chunkStarts_[0];
    chunkStarts_[0] = handed_;
    handed_ += frames;
}

int64_t AudioMixer::framesHanded() const {
    std::lock_guard lock(mutex_);
    return handed_;
}

std::vector<uint64_t> AudioMixer::takeCompleted() {
    std::lock_guard lock(mutex_);
    std::vector<uint64_t> done;
    for (Slot& s : slots_) {
        if (s.id == 0 || !s.voice.finished) continue;
        // Not complete for the game until the device has had time to play the last chunk.
        if (playedNow(s) < s.voice.playedBefore + s.voice.chunkFrames) continue;
        done.push_back(s.id);
        s = Slot();
    }
    return done;
}

void AudioMixer::reset() {
    std::lock_guard lock(mutex_);
    for (Slot& s : slots_)
        s = Slot();
    resetClock();
}

} // namespace app
