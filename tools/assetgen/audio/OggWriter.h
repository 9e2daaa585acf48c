#pragma once
// OGG Vorbis encoding of a stereo track. The stream serial number is fixed by the caller,
// so the same samples always give the same bytes.

#include <cstdint>
#include <vector>

#include "tools/assetgen/audio/Synth.h"

namespace assetgen::audio {

// Quality of every generated file (Vorbis VBR scale -0.1 .. 1). Low, because the sounds
// are simple synthesis and the whole pack is encoded on every clean build.
constexpr float kOggQuality = 0.1f;

std::vector<std::uint8_t> encodeOgg(const Track& track, int serial, float quality = kOggQuality);

} // namespace assetgen::audio
