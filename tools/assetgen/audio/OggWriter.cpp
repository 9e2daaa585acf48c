/*
 * Encodes a track in memory with libvorbis and libogg: three header packets first, then the
 * samples in chunks, with finished packets going into the Ogg stream and finished pages into the
 * output. The library states build on one another, starting from the info, and are cleared in
 * reverse order at the end.
 */
#include "tools/assetgen/audio/OggWriter.h"

#include <algorithm>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

namespace assetgen::audio {

namespace {
// The page only points into the stream's own memory, so its bytes are copied out before the stream
// is used again.
void appendPage(std::vector<std::uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}
} // namespace

std::vector<std::uint8_t> encodeOgg(const Track& track, int serial, float quality) {
    vorbis_info info;
    vorbis_info_init(&info);
    // On refusal only the info has been set up, so it is all there is to clear before throwing.
    if (vorbis_encode_init_vbr(&info, 2, kRate, quality) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbis encoder rejected its settings");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    std::vector<std::uint8_t> out;
    ogg_page page;
    {
        ogg_packet header, commentHeader, codeHeader;
        vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &commentHeader);
        ogg_stream_packetin(&stream, &codeHeader);
        // Audio must start on a fresh page.
        while (ogg_stream_flush(&stream, &page) != 0)
            appendPage(out, page);
    }

    const auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                // Hands out a page only once enough data has gathered; the rest waits for the
                // final flush.
                while (ogg_stream_pageout(&stream, &page) != 0)
                    appendPage(out, page);
            }
        }
    };

    constexpr std::size_t chunk = 4096;
    for (std::size_t at = 0; at < track.size(); at += chunk) {
        // The last chunk may be short: 10000 frames go in as 4096, 4096 and 1808.
        const std::size_t n = std::min(chunk, track.size() - at);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        std::copy_n(track.left.data() + at, n, buffer[0]);
        std::copy_n(track.right.data() + at, n, buffer[1]);
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    // Writing zero frames marks the end of the stream; without it the encoder would keep back the
    // last blocks.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(out, page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace assetgen::audio
