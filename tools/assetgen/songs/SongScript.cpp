// The pack's one song script: "Adore" plays a modchart.lua that shows what a chart author can
// do, with the picture it puts on stage and the short background video it starts. Every
// other song plays without a script.
//
// Sections: the script, the spark picture, the background clip, the generator.

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/assetgen/Pack.h"
#include "tools/assetgen/art/Atlas.h"
#include "tools/assetgen/art/Draw.h"
#include "tools/assetgen/video/VideoEncoder.h"

namespace assetgen::songs {

namespace {

using namespace assetgen::art;

constexpr const char* kFolder = "assets/data/adore/";
constexpr int kBpm = 130;

// ---- the script ------------------------------------------------------------------------------
// Beats are of the song's 130 BPM: the chorus is sections 24 to 27 (beats 96 to 111), the video
// plays through section 12 (beats 48 to 51). At most 8 receptor tweens and 2 picture tweens
// run at once. The counters are for whoever wants to see that each callback ran.
const char* const kScript =
    R"(-- Adore: the receptors sway to each side on the beat, the HUD turns and breathes
-- through the chorus, a spark rises behind the singers for the second half of the song, the
-- notes spin into place as they fly in, and section 12 plays a video behind the singers.

beats, steps, updates, hits, misses, presses, turns = 0, 0, 0, 0, 0, 0, 0

local chorusFrom, chorusTo = 96, 112
local videoBeat = 48
local sparkIn, sparkOut = 64, 112
local sparkX, sparkY = 0, 0
local speed = 1

function start(song)
  speed = math.floor(scrollspeed * 100 + 0.5) / 100
  makeSprite("spark", "spark", true)
  -- centred on the top of the dancer's head
  sparkX = getActorX("girlfriend") + getActorWidth("girlfriend") / 2 - getActorWidth("spark") / 2
  sparkY = getActorY("girlfriend") + getActorHeight("girlfriend") * 0.13 - getActorHeight("spark") / 2
  setActorX(sparkX, "spark")
  setActorY(sparkY + 80, "spark")
  setActorAlpha(0, "spark")
end

function beatHit(beat)
  beats = beats + 1
  local side = (beat % 2 == 0) and 1 or -1
  for i = 0, 7 do
    tweenPosXAngleOut(i, _G["defaultStrum" .. i .. "X"] + 12 * side, 6 * side, 0.3)
  end
  if beat == videoBeat then initBackgroundVideo("adore-lights") end
  if beat == sparkIn then
    tweenFadeIn("spark", 1, 1.5)
    tweenPosOut("spark", sparkX, sparkY, 1.5)
  elseif beat == sparkOut then
    tweenFadeOut("spark", 0, 1.5)
    tweenPosIn("spark", sparkX, sparkY - 120, 1.5)
  end
end

function stepHit(step)
  steps = steps + 1
end

function update(elapsed)
  updates = updates + 1
  local b = songPos * bpm / 60000
  if b >= chorusFrom and b < chorusTo then
    camHudAngle = 5 * math.sin(b * math.pi / 2)
    setHudZoom(1.08 + 0.04 * math.sin(b * math.pi))
  else
    camHudAngle = 0
  end
  -- A note the script turns is the script's to place: it flies on its usual path, under its
  -- receptor as that sways, so it still meets the line on its beat.
  for i = 0, getRenderedNotes() - 1 do
    if not isSustain(i) then
      local receptor = getRenderedNoteType(i) + (getRenderedNoteHit(i) and 4 or 0)
      local ahead = 0.45 * (getRenderedNoteStrumtime(i) - songPos) * speed
      local y = getActorY(receptor) + ((downscroll == 1) and -ahead or ahead)
      setRenderedNotePos(getRenderedNoteCalcX(i), y, i)
      setRenderedNoteAngle(ahead * 0.5, i)
    end
  end
end

function playerOneSing(lane, position)
  hits = hits + 1
end

function playerOneMiss(lane, position)
  misses = misses + 1
end

function keyPressed(key)
  presses = presses + 1
end

function playerOneTurn()
  turns = turns + 1
end
)";

// ---- the spark picture ---------------------------------------------------------------------
// A burst of light in the pack's colours: a soft glow, eight rays and a star, 320 px square.
std::vector<std::uint8_t> sparkPicture() {
    constexpr int kSize = 320;
    Canvas c(kSize, kSize);
    cairo_t* cr = c.cr();
    const double mid = kSize / 2.0;
    cairo_pattern_t* glow = cairo_pattern_create_radial(mid, mid, 10, mid, mid, mid);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.9, 0.6, 0.9);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.44, 0.71, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    for (int k = 0; k < 8; ++k) {
        const double a = k * M_PI / 4;
        const double r = k % 2 ? 120 : 150;
        polygon(cr, {{mid + std::cos(a - 0.08) * 30, mid + std::sin(a - 0.08) * 30},
                     {mid + std::cos(a) * r, mid + std::sin(a) * r},
                     {mid + std::cos(a + 0.08) * 30, mid + std::sin(a + 0.08) * 30}});
        setColor(cr, withAlpha(rgb(0xFFE14D), 0.85));
        cairo_fill(cr);
    }
    star(cr, mid, mid, 70, 30, -M_PI / 2);
    fillInk(cr, rgb(0xFF6FB5), 6);
    ellipse(cr, mid, mid, 16, 16);
    fillInk(cr, rgb(0xFFFFFF), 4);
    return encodePng(c.surface());
}

// ---- the background clip -------------------------------------------------------------------
// One section long (four beats), VP8 at 640 × 360: rings of light pulse out from the middle on
// each beat over a dark stage wash, so the video reads as a light show behind the singers.
std::vector<std::uint8_t> lightsClip() {
    constexpr int kW = 640, kH = 360, kFps = 24;
    const double seconds = 4 * 60.0 / kBpm;
    const int count = static_cast<int>(std::lround(seconds * kFps));
    video::VideoEncoder encoder({video::Codec::VP8, kW, kH, kFps}, count);
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kFps;
        const double beat = t * kBpm / 60;
        const double phase = beat - std::floor(beat);
        cairo_pattern_t* wash = cairo_pattern_create_linear(0, 0, 0, kH);
        cairo_pattern_add_color_stop_rgb(wash, 0, 0.11, 0.09, 0.25);
        cairo_pattern_add_color_stop_rgb(wash, 1, 0.36, 0.16, 0.48);
        cairo_set_source(cr, wash);
        cairo_paint(cr);
        cairo_pattern_destroy(wash);
        for (int ring = 0; ring < 3; ++ring) {
            const double r = (phase + ring) * 140;
            ellipse(cr, kW / 2.0, kH / 2.0, r * 1.6, r);
            cairo_set_line_width(cr, 14 - ring * 3);
            setColor(cr, withAlpha(ring % 2 ? rgb(0x6EE7FF) : rgb(0xFF6FB5), 1 - (phase + ring) / 3));
            cairo_stroke(cr);
        }
        for (int k = 0; k < 6; ++k) {
            star(cr, kW * (0.1 + 0.16 * k), kH * 0.2 + std::sin(beat * M_PI + k) * 24, 22, 9, beat + k);
            fillInk(cr, k % 2 ? rgb(0x6EE7FF) : rgb(0xFFE14D), 3);
        }
        encoder.addFrame(c.surface());
    }
    return encoder.finish();
}

// ---- the generator -------------------------------------------------------------------------
void generateSongScript(Pack& pack) {
    pack.writeText("default", std::string(kFolder) + "modchart.lua", AssetType::TEXT, kScript);
    pack.write("default", std::string(kFolder) + "spark.png", AssetType::IMAGE, sparkPicture());
    pack.write("default", "assets/videos/adore-lights.webm", AssetType::BINARY, lightsClip());
}

} // namespace

ASSETGEN_GENERATOR("songs-script", generateSongScript);

} // namespace assetgen::songs
