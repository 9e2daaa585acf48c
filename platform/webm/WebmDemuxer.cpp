/*
 * Turns the bytes of a WebM file into a track: codec, size, and the position, length and time of
 * its frames. The static entry point feeds libwebm's parser, which pulls bytes through a span
 * reader and reports elements to a collector. The collector depends on file order: the time scale
 * and track entry affect just the blocks after them, and a block's start sets the state its frames
 * use. Frame data stays in the caller's vector, which the recorded offsets index.
 */
#include "platform/webm/WebmDemuxer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

namespace webmplayer {

namespace {

// A reader over bytes that stay owned by the caller (libwebm's own buffer reader copies them).
class SpanReader : public webm::Reader {
public:
    explicit SpanReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* done) override {
        // at_ never passes the end, so the subtraction cannot wrap. With 10 bytes and at_ at 8,
        // asking for 5 gives 2 and a partial status; the next call gives 0 and end of file.
        const uint64_t n = std::min<uint64_t>(count, bytes_.size() - at_);
        if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        *done = n;
        return status(n, count);
    }
    webm::Status Skip(std::uint64_t count, std::uint64_t* done) override {
        const uint64_t n = std::min<uint64_t>(count, bytes_.size() - at_);
        at_ += n;
        *done = n;
        return status(n, count);
    }
    std::uint64_t Position() const override { return at_; }

private:
    static webm::Status status(uint64_t n, uint64_t asked) {
        if (n == asked) return webm::Status(webm::Status::kOkCompleted);
        return webm::Status(n > 0 ? webm::Status::kOkPartial : webm::Status::kEndOfFile);
    }
    // A reference, so the vector must outlive the reader and stay unchanged while parsing.
    const std::vector<uint8_t>& bytes_;
    uint64_t at_ = 0;
};

constexpr double kMaxTimeMs = 1e10; // about 115 days: any later time is treated as a bad file

class Collector : public webm::Callback {
public:
    Collector(uint64_t fileSize, WebmTrack& track) : fileSize_(fileSize), track_(track) {}

    std::string error;
    bool haveTrack = false;
    double infoDurationMs = -1;

    webm::Status OnElementBegin(const webm::ElementMetadata& m, webm::Action* action) override {
        *action = webm::Action::kRead;
        // Without a known size or position there is no end to check; frames are still bounded one
        // by one in OnFrame.
        if (m.size == webm::kUnknownElementSize || m.position == webm::kUnknownElementPosition) return ok();
        // An element that claims more bytes than the file holds is a truncated or hostile file.
        const uint64_t header = m.header_size == webm::kUnknownHeaderSize ? 0 : m.header_size;
        // Each subtraction runs only after an earlier test has shown it cannot wrap. In a
        // 1000-byte file, an element at 900 with a 10-byte header may claim 90 bytes, not 91.
        if (m.position > fileSize_ || header > fileSize_ - m.position ||
            m.size > fileSize_ - m.position - header)
            return fail("an element runs past the end of the file");
        return ok();
    }

    webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override {
        scaleNs_ = static_cast<double>(info.timecode_scale.value());
        if (!(scaleNs_ > 0) || scaleNs_ > 1e12) return fail("the time scale is out of range");
        if (info.duration.is_present()) {
            const double ms = info.duration.value() * scaleNs_ / 1e6;
            // An unusable duration is not an error: the field stays at -1 and read falls back on
            // the frame times.
            if (std::isfinite(ms) && ms > 0 && ms < kMaxTimeMs) infoDurationMs = ms;
        }
        return ok();
    }

    webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override {
        if (haveTrack || entry.track_type.value() != webm::TrackType::kVideo) return ok();
        const std::string& codec = entry.codec_id.value();
        if (codec == "V_VP8")
            track_.codec = VideoCodec::VP8;
        else if (codec == "V_VP9")
            track_.codec = VideoCodec::VP9;
        else
            return fail("the video track's codec \"" + codec.substr(0, 32) + "\" is neither VP8 nor VP9");
        // Compared as 64-bit values, so that the later casts to int cannot cut off a huge size.
        const uint64_t w = entry.video.value().pixel_width.value();
        const uint64_t h = entry.video.value().pixel_height.value();
        if (w < 1 || h < 1 || w > WebmDemuxer::kMaxSide || h > WebmDemuxer::kMaxSide)
            return fail("the video's size " + std::to_string(w) + " x " + std::to_string(h) +
                        " is outside 1 .. 4096");
        track_.width = static_cast<int>(w);
        track_.height = static_cast<int>(h);
        trackNumber_ = entry.track_number.value();
        haveTrack = true;
        return ok();
    }

    webm::Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster,
                                webm::Action* action) override {
        *action = webm::Action::kRead;
        clusterTime_ = static_cast<double>(cluster.timecode.value());
        return ok();
    }

    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block,
                                    webm::Action* action) override {
        return beginBlock(block, action);
    }
    webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block,
                              webm::Action* action) override {
        return beginBlock(block, action);
    }

    webm::Status OnFrame(const webm::FrameMetadata& m, webm::Reader* reader,
                         std::uint64_t* remaining) override {
        if (!inTrack_) return webm::Callback::OnFrame(m, reader, remaining);
        if (m.size == 0 || m.position > fileSize_ || m.size > fileSize_ - m.position)
            return fail("a frame is larger than the file");
        if (track_.frames.size() >= WebmDemuxer::kMaxFrames) return fail("the video has too many frames");
        // A block's time is relative and signed, so it can land before 0. Raised to 0 and then to
        // the previous frame's time, 0, 40, 33 becomes 0, 40, 40; the player's binary search needs
        // this order.
        double time = std::max(0.0, blockTimeMs_);
        if (!track_.frames.empty()) time = std::max(time, track_.frames.back().timeMs);
        track_.frames.push_back({m.position, m.size, time});
        return webm::Callback::OnFrame(m, reader, remaining); // skips the bytes
    }

private:
    webm::Status beginBlock(const webm::Block& block, webm::Action* action) {
        // Without haveTrack, a block numbered 0 would match the initial trackNumber_.
        inTrack_ = haveTrack && block.track_number == trackNumber_;
        *action = inTrack_ ? webm::Action::kRead : webm::Action::kSkip;
        if (!inTrack_) return ok();
        // Both times count ticks of scaleNs_ nanoseconds: 5000 + 40 at 1e6 gives 5040 ms.
        blockTimeMs_ = (clusterTime_ + block.timecode) * scaleNs_ / 1e6;
        if (!std::isfinite(blockTimeMs_) || blockTimeMs_ > kMaxTimeMs)
            return fail("a frame's time is out of range");
        return ok();
    }

    static webm::Status ok() { return webm::Status(webm::Status::kOkCompleted); }
    webm::Status fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return webm::Status(webm::Status::kInvalidElementValue);
    }

    uint64_t fileSize_;
    WebmTrack& track_;
    uint64_t trackNumber_ = 0;
    // One millisecond per tick until an Info element says otherwise.
    double scaleNs_ = 1e6;
    double clusterTime_ = 0;
    double blockTimeMs_ = 0;
    bool inTrack_ = false;
};

} // namespace

bool WebmDemuxer::read(const std::vector<uint8_t>& bytes, WebmTrack& track, std::string& error) {
    track = WebmTrack{};
    Collector collector(bytes.size(), track);
    SpanReader reader(bytes);
    webm::WebmParser parser;
    const webm::Status status = parser.Feed(&collector, &reader);
    // The collector's message goes first, since its failure also makes the parser's status a
    // failure, with less detail.
    if (!collector.error.empty()) {
        error = collector.error;
    } else if (!status.completed_ok()) {
        error = status.code == webm::Status::kEndOfFile || status.code == webm::Status::kOkPartial
                    ? "the file ends inside an element"
                    : "the file is not a valid WebM file (parser status " + std::to_string(status.code) + ")";
    } else if (!collector.haveTrack) {
        error = "the file has no video track";
    } else if (track.frames.empty()) {
        error = "the video track has no frames";
    }
    // The text is also the failure flag, so error must come in empty. Clearing the track drops
    // frames gathered before the failure.
    if (!error.empty()) {
        track = WebmTrack{};
        return false;
    }
    // The last frame stays for the gap before it, or for the file's stated duration if later.
    const auto& f = track.frames;
    // Frames at 0, 40 and 80 ms give a step of 40 and an end at 120. A stated 5000 wins, a stated
    // 60000 is cut to 10080, and a missing one (-1) loses to 120.
    double step = f.size() > 1 ? f.back().timeMs - f[f.size() - 2].timeMs : 0;
    // A single frame, or two last frames at the same time, leaves no gap, so 1/24 s, about 41.7
    // ms, is used.
    if (!(step > 0)) step = 1000.0 / 24;
    // A stated duration far past the last frame would hold a still picture for hours.
    track.durationMs =
        std::max(f.back().timeMs + step, std::min(collector.infoDurationMs, f.back().timeMs + 10000));
    return true;
}

} // namespace webmplayer
