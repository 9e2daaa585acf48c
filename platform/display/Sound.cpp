#include "platform/display/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vorbis/vorbisfile.h>

#include "platform/display/Error.h"
#include "platform/display/FileBytes.h"
#include "platform/display/IOErrorEvent.h"

namespace display {

namespace {

struct MemoryFile {
    const std::vector<std::uint8_t>* bytes;
    size_t pos = 0;
};

size_t readMemory(void* to, size_t size, size_t count, void* source) {
    auto* f = static_cast<MemoryFile*>(source);
    const size_t wanted = size * count;
    const size_t n = std::min(wanted, f->bytes->size() - f->pos);
    if (n > 0) std::memcpy(to, f->bytes->data() + f->pos, n);
    f->pos += n;
    return size == 0 ? 0 : n / size;
}

int seekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(f->pos);
    if (whence == SEEK_END) base = static_cast<ogg_int64_t>(f->bytes->size());
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(f->bytes->size())) return -1;
    f->pos = static_cast<size_t>(to);
    return 0;
}

long tellMemory(void* source) {
    return static_cast<long>(static_cast<MemoryFile*>(source)->pos);
}

// Whether every page the library could find in the bytes carries one serial number: a file of
// one logical stream. Only such a file is opened for seeking. On a file of more (chained or
// multiplexed), libvorbisfile 1.3.7's seeking open walks the links, and where a later link's
// headers are damaged it returns without freeing the serial numbers it listed for that link, nor
// the headers of a whole link before it.
// Opened as a stream, the same file decodes link after link until one is damaged: its headers
// fail the read, a link cut short ends the sound. Every capture pattern followed by a whole page
// header counts, a page or not, so a file that may hold a second serial anywhere is a stream.
bool oneLogicalStream(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::uint8_t kCapture[] = {'O', 'g', 'g', 'S'};
    constexpr std::ptrdiff_t kHeaderBytes = 27, kSerialAt = 14;
    std::optional<std::uint32_t> first;
    for (auto at = bytes.begin();; ++at) {
        at = std::search(at, bytes.end(), std::begin(kCapture), std::end(kCapture));
        if (bytes.end() - at < kHeaderBytes) return true;
        std::uint32_t serial = 0;
        for (int i = 3; i >= 0; --i)
            serial = serial << 8 | at[kSerialAt + i];
        if (first && *first != serial) return false;
        first = serial;
    }
}

std::optional<std::string> comment(vorbis_comment* comments, const char* tag) {
    if (!comments) return std::nullopt;
    if (const char* value = vorbis_comment_query(comments, tag, 0)) return std::string(value);
    return std::nullopt;
}

// Linear interpolation to the mixer's rate; sounds are short and decoded once.
void resample(std::vector<float>& stereo, long rate) {
    if (rate == app::kMixRate || stereo.empty()) return;
    const int64_t in = static_cast<int64_t>(stereo.size() / 2);
    const int64_t out = in * app::kMixRate / rate;
    std::vector<float> result(static_cast<size_t>(out) * 2);
    const double step = static_cast<double>(rate) / app::kMixRate;
    for (int64_t i = 0; i < out; ++i) {
        const double at = static_cast<double>(i) * step;
        const int64_t i0 = static_cast<int64_t>(at);
        const int64_t i1 = std::min(i0 + 1, in - 1);
        const float t = static_cast<float>(at - static_cast<double>(i0));
        for (int c = 0; c < 2; ++c)
            result[static_cast<size_t>(i * 2 + c)] = stereo[static_cast<size_t>(i0 * 2 + c)] * (1 - t) +
                                                     stereo[static_cast<size_t>(i1 * 2 + c)] * t;
    }
    stereo.swap(result);
}

} // namespace

Ref<Sound> Sound::fromBytes(const std::vector<std::uint8_t>& bytes) {
    MemoryFile file{&bytes};
    // Without a seek function the library reads the file as a stream.
    ov_callbacks callbacks{readMemory, oneLogicalStream(bytes) ? seekMemory : nullptr, nullptr, tellMemory};
    OggVorbis_File vf;
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0)
        throw Error("Cannot decode sound: not OGG Vorbis");
    struct Closer {
        OggVorbis_File* vf;
        ~Closer() { ov_clear(vf); }
    } closer{&vf};

    const vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->rate <= 0) throw Error("Cannot decode sound: bad stream header");
    const long rate = info->rate;
    // Every frame is resampled to the mixer's rate, so a rate claimed far too low multiplies
    // the memory a short file takes.
    if (rate < MIN_RATE || rate > MAX_RATE)
        throw Error("Cannot decode sound: unsupported rate of " + std::to_string(rate) + " Hz");
    const ogg_int64_t maxFrames = static_cast<ogg_int64_t>(MAX_LENGTH / 1000) * rate;
    auto pcm = std::make_shared<app::PcmBuffer>();
    // The length is the file's own claim (none for a stream): reserve no more than the limit,
    // read what is there.
    const ogg_int64_t expected = ov_pcm_total(&vf, -1);
    if (expected > 0) pcm->samples.reserve(static_cast<size_t>(std::min(expected, maxFrames)) * 2);
    int section = 0;
    constexpr long kChunkFrames = 1024;
    std::vector<float> chunk(2 * kChunkFrames);
    while (true) {
        float** channels = nullptr;
        const long n = ov_read_float(&vf, &channels, 4096, &section);
        if (n == 0) break;
        if (n == OV_HOLE) continue; // a gap in the data: skip it as players do
        if (n < 0) throw Error("Cannot decode sound: damaged data");
        if (static_cast<ogg_int64_t>(pcm->frames()) + n > maxFrames)
            throw Error("Cannot decode sound: longer than " +
                        std::to_string(static_cast<int>(MAX_LENGTH / 60000)) + " minutes");
        // Chained streams may change the layout between sections.
        // Interleaved through a small buffer and appended in one copy: neither a call per
        // sample nor a fill of the new samples before they are written.
        const int count = ov_info(&vf, section)->channels;
        const float* left = channels[0];
        const float* right = count > 1 ? channels[1] : channels[0];
        for (long from = 0; from < n; from += kChunkFrames) {
            const long frames = std::min(n - from, kChunkFrames);
            for (long i = 0; i < frames; ++i) {
                chunk[2 * i] = left[from + i];
                chunk[2 * i + 1] = right[from + i];
            }
            pcm->samples.insert(pcm->samples.end(), chunk.data(), chunk.data() + 2 * frames);
        }
    }

    auto sound = make<Sound>();
    sound->id3.songName = comment(ov_comment(&vf, -1), "TITLE");
    sound->id3.artist = comment(ov_comment(&vf, -1), "ARTIST");
    resample(pcm->samples, rate);
    sound->pcm_ = std::move(pcm);
    sound->length = std::floor(static_cast<Float>(sound->pcm_->frames()) * 1000.0 / app::kMixRate);
    return sound;
}

namespace {
// What is kept of a sound file decoded whole (see Sound::decodedFiles).
struct KeptSound {
    std::shared_ptr<const app::PcmBuffer> pcm;
    ID3Info id3;
    Float length;
};
} // namespace

DecodeCache& Sound::decodedFiles() {
    // The menu music and the songs of a week or two; a song decodes to about 40 MiB.
    // Never destroyed: a load still running at exit keeps its result here. Emptied at exit,
    // though: nothing kept is of use then, and a leak check would walk every kept sample.
    static auto* kept = [] {
        auto* cache = new DecodeCache(std::uint64_t{192} << 20);
        std::atexit([] { decodedFiles().clear(); });
        return cache;
    }();
    return *kept;
}

Ref<Sound> Sound::fromFile(const std::string& path) {
    const auto bytes = readFileBytes(path, kMaxSoundFileBytes);
    if (!bytes) throw Error("Cannot open sound file " + path);
    if (auto found = decodedFiles().find(*bytes)) {
        const auto& kept = *std::static_pointer_cast<const KeptSound>(found);
        auto sound = make<Sound>();
        sound->pcm_ = kept.pcm;
        sound->id3 = kept.id3;
        sound->length = kept.length;
        return sound;
    }
    Ref<Sound> sound;
    try {
        sound = fromBytes(*bytes);
    } catch (const Error& e) {
        throw Error(e.message() + " (" + path + ")");
    }
    decodedFiles().keep(
        *bytes, std::make_shared<KeptSound>(KeptSound{sound->pcm_, sound->id3, sound->length}),
        sound->pcm_->samples.size() * sizeof(float),
        [](const void* result) { return static_cast<const KeptSound*>(result)->pcm.use_count() > 1; });
    return sound;
}

Ref<Sound> Sound::fromPcm(std::shared_ptr<const app::PcmBuffer> pcm) {
    auto sound = make<Sound>();
    sound->pcm_ = std::move(pcm);
    sound->length =
        sound->pcm_ ? std::floor(static_cast<Float>(sound->pcm_->frames()) * 1000.0 / app::kMixRate) : 0;
    return sound;
}

Ref<SoundChannel> Sound::play(Float startTime, Int loops, const Ref<SoundTransform>& transform) {
    if (!pcm_) return nullptr;
    const Float start = std::isfinite(startTime) && startTime > 0 ? std::min(startTime, 1e12) : 0;
    const auto startFrame = static_cast<int64_t>(std::llround(start * app::kMixRate / 1000.0));
    return SoundChannel::start(pcm_, startFrame, loops, transform ? transform->volume : 1,
                               transform ? transform->pan : 0);
}

void Sound::close() {
    if (auto request = std::move(request_)) request->cancel();
    pcm_ = nullptr;
    length = 0;
}

Sound::~Sound() {
    if (request_) request_->cancel();
}

app::HttpGet::Options Sound::streamOptions;

void Sound::load(const std::string& url) {
    if (auto request = std::move(request_)) request->cancel();
    // Filled on the worker, read on the game thread once the request is handed over.
    auto decoded = std::make_shared<Ref<Sound>>();
    auto prepare = [decoded](app::HttpGet::Response& response) {
        *decoded = fromBytes(response.body);
        response.body = {};
    };
    auto done = [weak = weak_from_this(), decoded](app::HttpGet::Response& response) {
        auto self = std::static_pointer_cast<Sound>(weak.lock());
        if (!self) return;
        self->request_ = nullptr;
        if (!response.ok() || !*decoded) {
            IOErrorEvent failed;
            failed.construct(IOErrorEvent::IO_ERROR, false, false, response.error);
            self->dispatchEvent(failed);
            return;
        }
        self->pcm_ = (*decoded)->pcm_;
        self->length = (*decoded)->length;
        self->id3 = (*decoded)->id3;
        Event id3;
        id3.construct(ID3);
        self->dispatchEvent(id3);
        if (self->request_ || self->pcm_ != (*decoded)->pcm_) return; // loaded or closed again meanwhile
        Event complete;
        complete.construct(Event::COMPLETE);
        self->dispatchEvent(complete);
    };
    request_ = app::HttpGet::start(url, streamOptions, std::move(done), std::move(prepare));
}

} // namespace display
