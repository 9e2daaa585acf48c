#pragma once
// Encodes small OGG Vorbis files in memory, so the sound tests need no binary fixtures.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <vorbis/vorbisenc.h>

namespace fixture {

// frames of sample(frame, channel) at rate, with optional TITLE and ARTIST comments. A
// claimedRate other than 0 is written into the header in place of the rate the samples were
// encoded at, as a damaged or hostile file would; serial numbers the stream, so that several
// streams joined one after another make one chained file.
inline std::vector<std::uint8_t> encodeOgg(long frames, long rate, int channels,
                                           const std::function<float(long, int)>& sample,
                                           const std::string& title = "", const std::string& artist = "",
                                           std::uint32_t claimedRate = 0, int serial = 1) {
    std::vector<std::uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) std::abort();
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    if (!title.empty()) vorbis_comment_add_tag(&vc, "TITLE", title.c_str());
    if (!artist.empty()) vorbis_comment_add_tag(&vc, "ARTIST", artist.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_page og;
    ogg_packet op;
    auto writePage = [&] {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    {
        ogg_packet header, comments, code;
        vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
        // The identification header: packet type, "vorbis", version (4 bytes), channels
        // (1 byte), then the rate as 4 bytes, least significant first.
        std::vector<unsigned char> identification(header.packet, header.packet + header.bytes);
        if (claimedRate != 0)
            for (int i = 0; i < 4; ++i)
                identification[static_cast<size_t>(12 + i)] =
                    static_cast<unsigned char>(claimedRate >> (8 * i));
        header.packet = identification.data();
        ogg_stream_packetin(&os, &header);
        ogg_stream_packetin(&os, &comments);
        ogg_stream_packetin(&os, &code);
        while (ogg_stream_flush(&os, &og))
            writePage();
    }
    long done = 0;
    bool eos = false;
    while (!eos) {
        const long chunk = std::min<long>(1024, frames - done);
        if (chunk > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(chunk));
            for (long i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = sample(done + i, c);
            vorbis_analysis_wrote(&vd, static_cast<int>(chunk));
            done += chunk;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    writePage();
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

inline std::vector<std::uint8_t> sineOgg(double seconds, long rate = 44100, int channels = 2) {
    const long frames = static_cast<long>(seconds * rate);
    return encodeOgg(frames, rate, channels, [rate](long i, int) {
        return 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
    });
}

} // namespace fixture
