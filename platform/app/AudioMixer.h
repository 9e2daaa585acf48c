#pragma once
// The software mixer between the sounds and the audio device.
//
// mixVoices is the pure core: it renders N stereo frames of up to 32 voices and advances
// them. AudioMixer wraps it for the two threads: the game thread starts, stops and adjusts
// voices and reads their positions; the device's thread renders. A voice's position is
// counted in frames handed to the device: the mixer keeps the device's play line (which
// global frame sounds when, fitted to the callbacks by DeviceClock) and reads it at the
// moment asked, so a position follows the sound whatever the jitter of the device's
// callbacks, never runs ahead of what was handed and never moves backwards. Voices that
// ran out stay in their slot until the game thread collects them (takeCompleted), which is
// where "soundComplete" comes from.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/app/DeviceClock.h"

namespace app {

constexpr int kMixRate = 44100; // frames per second of every voice and of the output
constexpr int kMaxVoices = 32;  // channels that can play at once, music included

// Decoded sound data: interleaved stereo float frames at kMixRate.
struct PcmBuffer {
    std::vector<float> samples;
    int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

struct Voice {
    std::shared_ptr<const PcmBuffer> pcm;
    int64_t startFrame = 0; // where every pass begins
    int64_t frame = 0;      // next frame to play
    int64_t loopsLeft = 0;  // passes still to come after the current one
    float volume = 1;
    float pan = 0; // -1 left .. 1 right
    bool finished = false;
    // Set by each render: the voice's loudest sample on each side, volume applied.
    float leftPeak = 0, rightPeak = 0;
    // Frames this voice played in the last render, and in all renders before it.
    int64_t chunkFrames = 0;
    int64_t playedBefore = 0;
};

// Renders frames stereo frames into out (2 * frames floats, overwritten) as the sum of the
// voices, advancing each one; a voice past its last pass is marked finished. Samples are
// not clipped here.
void mixVoices(std::span<Voice* const> voices, float* out, int64_t frames);

class AudioMixer {
public:
    using Clock = std::function<double()>; // milliseconds, never backwards

    // The process's mixer; it lives for the whole run.
    static AudioMixer& shared();

    // The clock that interpolates positions between renders; the device that feeds the mixer
    // installs its own (the performance counter, or a headless device's injected clock).
    void setClock(Clock clock);
    double nowMs() const;

    // A new voice from startFrame with loops extra passes; 0 when every slot is busy.
    uint64_t start(std::shared_ptr<const PcmBuffer> pcm, int64_t startFrame, int64_t loops, float volume,
                   float pan);
    // Frees the voice's slot at once; no completion is reported.
    void stop(uint64_t id);
    void setTransform(uint64_t id, float volume, float pan);

    // Position within the sound, in frames, at this moment; -1 for an unknown voice.
    int64_t position(uint64_t id) const;
    // Peaks of the voice's last render (0 for an unknown voice).
    std::pair<float, float> peaks(uint64_t id) const;
    int activeVoices() const;

    // Device thread: renders the next chunk. A device that knows when the chunk starts
    // sounding passes chunkStartMs; a sound card's callback passes nothing: its chunk sounds
    // after the one handed before it, about one chunk from now, and the play line is fitted
    // over the callbacks so that early or late ones do not move it.
    void render(float* out, int64_t frames, std::optional<double> chunkStartMs = std::nullopt);
    // Frames rendered so far, all chunks together.
    int64_t framesHanded() const;

    // Game thread: the voices that ran out since the last call, their slots freed.
    std::vector<uint64_t> takeCompleted();

    // Stops everything (tests, device shutdown).
    void reset();

private:
    struct Slot {
        uint64_t id = 0; // 0: free
        Voice voice;
        int64_t firstFrame = -1; // device frame of the voice's first frame; -1 before its first render
        int64_t passes = 1;      // loops + 1, for mapping played frames into the sound
    };
    mutable std::mutex mutex_;
    Slot slots_[kMaxVoices];
    uint64_t nextId_ = 1;
    Clock clock_;
    int64_t handed_ = 0;            // frames rendered so far
    int64_t chunkStarts_[3] = {};   // device frames at which the last three chunks begin, newest first
    DeviceClock line_;              // which device frame sounds when
    mutable int64_t lastFrame_ = 0; // largest device frame handed out, so reads never go back

    Slot* find(uint64_t id);
    const Slot* find(uint64_t id) const;
    int64_t deviceFrameNow() const;
    int64_t playedNow(const Slot& slot) const;
    void resetClock();
    double nowLocked() const;
};

} // namespace app
