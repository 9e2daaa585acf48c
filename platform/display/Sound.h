#pragma once
// A sound decoded to PCM when it is loaded: OGG Vorbis through libvorbisfile, resampled to
// the mixer's rate. play() hands it to the shared mixer and returns the channel. load()
// streams one from a URL.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/AudioMixer.h"
#include "platform/app/HttpGet.h"
#include "platform/display/DecodeCache.h"
#include "platform/display/EventDispatcher.h"
#include "platform/display/SoundChannel.h"
#include "platform/display/SoundTransform.h"

namespace display {

struct ID3Info {
    std::optional<std::string> songName; // the Vorbis comment TITLE
    std::optional<std::string> artist;   // the Vorbis comment ARTIST
};

class Sound : public EventDispatcher {
public:
    static constexpr const char* ID3 = "id3";

    // Length in whole milliseconds; 0 without data.
    Float length = 0;
    ID3Info id3;

    // The rates a file may declare, in Hz, and the longest sound decoded, in ms: a header
    // claiming an odd rate or a stream that runs on would otherwise fill the memory.
    static constexpr long MIN_RATE = 8000, MAX_RATE = 192000;
    static constexpr Float MAX_LENGTH = 15 * 60 * 1000;

    // Decodes OGG Vorbis bytes; throws display::Error when they are not a sound we can read
    // (not OGG Vorbis, damaged, a rate outside MIN_RATE .. MAX_RATE, longer than MAX_LENGTH).
    static Ref<Sound> fromBytes(const std::vector<std::uint8_t>& bytes);
    // Reads and decodes a file; throws display::Error when it cannot. A file of the same
    // bytes as one decoded before shares its samples (see decodedFiles).
    static Ref<Sound> fromFile(const std::string& path);
    // The sound files fromFile decoded, kept by their bytes (see DecodeCache); clear() it
    // where a test needs a load that decodes.
    static DecodeCache& decodedFiles();
    // A sound over decoded frames (stereo at the mixer's rate).
    static Ref<Sound> fromPcm(std::shared_ptr<const app::PcmBuffer> pcm);

    // Plays from startTime ms with loops extra passes (each from startTime again); null when
    // every channel is busy or there is no data.
    Ref<SoundChannel> play(Float startTime = 0, Int loops = 0,
                           const Ref<SoundTransform>& transform = nullptr);

    // Fetches OGG Vorbis from an http or https URL and decodes it, both on a worker thread;
    // on the game thread (HttpGet::pumpCompletions) "id3" and "complete" follow, or an
    // "ioError" event with the reason. A later load, close() or the end of the sound drops a
    // load still running: no event of it follows.
    void load(const std::string& url);
    // Deadlines, body cap and CA bundle of every load().
    static app::HttpGet::Options streamOptions;

    // Drops the data and any load still running; channels already playing keep theirs.
    void close();

    ~Sound() override;

    const std::shared_ptr<const app::PcmBuffer>& pcm() const { return pcm_; }

private:
    std::shared_ptr<const app::PcmBuffer> pcm_;
    std::shared_ptr<app::HttpGet> request_;
};

} // namespace display
