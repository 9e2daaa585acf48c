// The pack's videos: the week's three MP4 cutscenes, the credits roll, the short "tenvar" clip
// (H.264 with an AAC track, 1280 × 720, 24 fps), the WebM background placeholder (VP8,
// 640 × 360, no sound) and, beside the pack for the tests only, a 1 s VP9 clip at 1280 × 720.
// The clips the players' tests read open on four solid blocks (red, green, blue, white
// quadrants) for half a second, so colour order and opacity can be checked on the first frame.
//
// Sections: drawing helpers, sound cues, scenes, the generator (videos are encoded in
// parallel, one encoder thread each, and written in a fixed order).
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/assetgen/InParallel.h"
#include "tools/assetgen/Pack.h"
#include "tools/assetgen/art/Atlas.h"
#include "tools/assetgen/art/Characters.h"
#include "tools/assetgen/audio/Instruments.h"
#include "tools/assetgen/video/VideoEncoder.h"

namespace assetgen::video {

namespace {

using namespace assetgen::art;
using audio::Track;

constexpr int kFps = 24;
constexpr double kBlockSeconds = 0.5;

// ---- drawing helpers ---------------------------------------------------------------------
// Red, green, blue and white quadrants, left to right and top to bottom.
void fourBlocks(cairo_t* cr, int w, int h) {
    const Color colours[] = {rgb(0xFF0000), rgb(0x00FF00), rgb(0x0000FF), rgb(0xFFFFFF)};
    for (int k = 0; k < 4; ++k) {
        cairo_rectangle(cr, (k % 2) * w / 2, (k / 2) * h / 2, w / 2, h / 2);
        setColor(cr, colours[k]);
        cairo_fill(cr);
    }
}

void gradient(cairo_t* cr, double w, double h, Color top, Color bottom) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(g, 0, top.r, top.g, top.b, 1);
    cairo_pattern_add_color_stop_rgba(g, 1, bottom.r, bottom.g, bottom.b, 1);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

struct Palette {
    Color skyTop, skyBottom, floor, beam, trim;
};

// A concert stage at night, drawn once per scene: sky, speaker stacks, the stage floor and
// two light beams.
Surface stage(const Palette& p) {
    Canvas c(1280, 720);
    cairo_t* cr = c.cr();
    gradient(cr, 1280, 720, p.skyTop, p.skyBottom);
    for (int k = 0; k < 40; ++k) { // stars at fixed places
        const double x = (k * 337) % 1280, y = (k * 151) % 330;
        ellipse(cr, x, y, 2 + k % 3, 2 + k % 3);
        setColor(cr, withAlpha(rgb(0xFFFFFF), 0.5));
        cairo_fill(cr);
    }
    for (double x : {60.0, 1100.0}) { // speaker stacks
        roundRect(cr, x, 250, 120, 330, 10);
        fillInk(cr, rgb(0x24203A), 6);
        for (double y : {310.0, 420.0, 520.0}) {
            ellipse(cr, x + 60, y, 38, 38);
            fillInk(cr, rgb(0x3A3458), 5);
        }
    }
    ellipse(cr, 640, 640, 760, 120);
    fillInk(cr, p.floor, 7);
    stroke(cr, {{0, 560}, {1280, 560}}, 6, p.trim);
    for (double x : {320.0, 960.0}) {
        polygon(cr, {{x - 30, 0}, {x + 30, 0}, {x + 170, 640}, {x - 170, 640}});
        setColor(cr, withAlpha(p.beam, 0.16));
        cairo_fill(cr);
    }
    return Surface(c.release());
}

void paint(cairo_t* cr, cairo_surface_t* s) {
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
}

// The lead faces the player: a player puppet mirrored around its foot point.
void drawLead(cairo_t* cr, double fx, double fy, double scale, const Pose& p, const Look& look) {
    cairo_save(cr);
    cairo_translate(cr, fx, 0);
    cairo_scale(cr, -1, 1);
    drawPlayer(cr, 0, fy, scale, p, look);
    cairo_restore(cr);
}

// A bob on the beat; t in seconds at `bpm`.
double beatPhase(double t, double bpm) {
    const double beats = t * bpm / 60.0;
    return beats - std::floor(beats);
}

// A sung phrase: the direction of each half beat, a blend that snaps in and settles.
Pose singing(Puppet puppet, double t, double bpm, const std::vector<SingDir>& dirs, std::uint32_t seed) {
    const double halfBeats = t * bpm / 30.0;
    const auto index = static_cast<std::size_t>(halfBeats);
    const double within = halfBeats - std::floor(halfBeats);
    const SingDir dir = dirs[(index * 7 + seed) % dirs.size()];
    Pose p = blend(Pose{}, singPose(puppet, dir), within < 0.2 ? 1.1 : 1.0 - 0.1 * within);
    p.mouth *= within < 0.5 ? 1.0 : 0.8;
    return p;
}

// A slanted title plate sliding in from the top between `from` and `from + 0.4` seconds and out
// again after `until`.
void titleCard(cairo_t* cr, double t, double from, double until, const std::string& small,
               const std::string& big) {
    if (t < from) return;
    const double in = std::min(1.0, (t - from) / 0.4), out = std::clamp((t - until) / 0.4, 0.0, 1.0);
    const double ease = 1 - (1 - in) * (1 - in);
    const double y = -180 + 240 * ease - 260 * out * out;
    polygon(cr, {{330, y}, {990, y}, {950, y + 150}, {290, y + 150}});
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    fillInk(cr, rgb(0x2B2350), 7);
    text(cr, small, 640, y + 52, {34, true, false, rgb(0xFFE14D), kInk, 6, Align::Center});
    text(cr, big, 640, y + 118, {58, true, false, rgb(0xFFFFFF), kInk, 9, Align::Center});
}

// ---- sound cues --------------------------------------------------------------------------
int scaleStep(bool minor, int index) {
    static constexpr int major[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int natural[7] = {0, 2, 3, 5, 7, 8, 10};
    const int octave = index >= 0 ? index / 7 : -((-index + 6) / 7);
    return octave * 12 + (minor ? natural : major)[index - octave * 7];
}

// A few bars of band behind a scene: chords, bass, drums and a bell tune of one note a beat
// (a degree above the bar's chord, or a rest below -20). Cut to the scene's length with a
// short fade, so the track ends with the pictures.
struct Cue {
    int bpm;
    int root;
    bool minor;
    std::vector<int> chords; // per bar, repeating
    const char* kick;
    const char* snare;
    const char* hat;
    std::vector<int> tune; // per beat, repeating
    double seconds;
    std::uint64_t seed;
};

Track render(const Cue& cue) {
    Track t;
    const double stepSec = 60.0 / cue.bpm / 4;
    const int steps = static_cast<int>(std::ceil(cue.seconds / stepSec));
    std::uint64_t seed = cue.seed;
    for (int s = 0; s < steps; ++s) {
        const int bar = s / 16, inBar = s % 16;
        const int chord = cue.chords[static_cast<std::size_t>(bar) % cue.chords.size()];
        const std::size_t at = audio::frames(s * stepSec);
        if (inBar == 0) {
            std::vector<double> triad;
            for (int k = 0; k < 3; ++k)
                triad.push_back(cue.root - 12 + scaleStep(cue.minor, chord + 2 * k));
            audio::pad(t, at, 16 * stepSec + 0.05, triad, 0.12f);
        }
        if (cue.kick[inBar] == 'x') audio::kick(t, at, 0.6f);
        if (cue.snare[inBar] == 'x') audio::snare(t, at, 0.3f, ++seed);
        if (cue.hat[inBar] == 'x') audio::hat(t, at, 0.08f, false, ++seed);
        if (inBar % 8 == 0)
            audio::bass(t, at, 8 * stepSec * 0.9, cue.root - 24 + scaleStep(cue.minor, chord), 0.4f);
        if (inBar % 4 == 0 && !cue.tune.empty()) {
            const int degree = cue.tune[static_cast<std::size_t>(s / 4) % cue.tune.size()];
            if (degree > -20)
                audio::bell(t, at, 4 * stepSec + 0.3, cue.root + 12 + scaleStep(cue.minor, chord + degree),
                            0.16f, (s / 4) % 2 ? 0.2f : -0.2f);
        }
    }
    const std::size_t length = audio::frames(cue.seconds);
    t.resize(length);
    const std::size_t fade = audio::frames(0.3);
    for (std::size_t i = length - fade; i < length; ++i) {
        const auto gain = static_cast<float>(static_cast<double>(length - i) / static_cast<double>(fade));
        t.left[i] *= gain, t.right[i] *= gain;
    }
    t.normalize(0.7f);
    return t;
}

// The clip of the blocks: a test tone under them, then a fall into static.
Track tenvarSound(double seconds) {
    Track t;
    audio::bell(t, 0, kBlockSeconds, 81, 0.5f, 0.0f);
    audio::glide(t, audio::frames(kBlockSeconds), 1.6, 69, 45, 0.35f, 0.0f);
    audio::noiseSweep(t, audio::frames(kBlockSeconds + 0.2), seconds - kBlockSeconds - 0.2, 4000, 300, 0.8,
                      0.3f, 46);
    t.resize(audio::frames(seconds));
    t.normalize(0.7f);
    return t;
}

// ---- scenes ----------------------------------------------------------------------------------
struct Video {
    std::string path;    // relative to the pack's root
    std::string library; // empty: a loose file, not in any manifest
    VideoFormat format;
    double seconds;
    std::function<void(cairo_t*, int frame, double t)> draw;
    std::function<Track()> sound; // empty: no sound track
};

const Palette kNightStage{rgb(0x1B1640), rgb(0x5B2A7A), rgb(0x3B2F5C), rgb(0xFFE9A8), rgb(0xFF6FB5)};
const Palette kDuskStage{rgb(0x2A2F6E), rgb(0xD86A6A), rgb(0x40356E), rgb(0xFFFFFF), rgb(0x6EE7FF)};
const Palette kVocaStage{rgb(0x0C0A10), rgb(0x4A0E1C), rgb(0x1E1A24), rgb(0xFF4A5A), rgb(0xB8283F)};

// A week-1 scene: the lead on the left, the dancer in the middle and the player on the right;
// the looks dress the lead and the player, the title card names the song that follows.
Video weekScene(const std::string& name, const Palette& palette, const Look& leadLook_,
                const Look& playerLook_, const std::string& song, double seconds, Cue cue) {
    auto backdrop = std::make_shared<Surface>(stage(palette));
    const double bpm = cue.bpm;
    cue.seconds = seconds;
    return {"assets/videos/" + name + ".mp4",
            "default",
            {Codec::H264, 1280, 720, kFps},
            seconds,
            [=](cairo_t* cr, int frame, double t) {
                paint(cr, backdrop->get());
                drawDancer(cr, 640, 560, 0.8, dancerDance(frame % 30), true);
                // The lead walks in, then the two trade lines: lead, player, lead.
                const double walk = std::min(1.0, t / 1.2);
                const double leadX = -120 + 440 * (1 - (1 - walk) * (1 - walk));
                const bool leadSings = t > 1.5 && (t < 3.0 || t > 4.5);
                const bool playerSings = t >= 3.0 && t <= 4.5;
                Pose lp = leadSings ? singing(Puppet::Player, t, bpm,
                                              {SingDir::Left, SingDir::Up, SingDir::Right}, 1)
                                    : playerIdle(beatPhase(t, bpm));
                if (walk < 1) lp.y = -10 * std::fabs(std::sin(t * 9));
                Pose pp = playerSings ? singing(Puppet::Player, t, bpm,
                                                {SingDir::Down, SingDir::Left, SingDir::Up}, 3)
                                      : playerIdle(beatPhase(t, bpm));
                drawLead(cr, leadX, 600, 0.95, lp, leadLook_);
                drawPlayer(cr, 960, 600, 0.95, pp, playerLook_);
                titleCard(cr, t, 0.2, seconds - 1.2, "WEEK 1: CONCERT CONUNDRUM", song);
            },
            [cue] { return render(cue); }};
}

Video credits() {
    const double seconds = 8;
    // The lead and the dancer stand in the bottom corners; the roll scrolls up between them, in
    // a column that keeps each line's outline clear of their widest poses.
    const double leadX = 120, dancerX = 1160, column = 800;
    // The roll is set once; each frame shows a window of it.
    struct Line {
        const char* text;
        double size;
        Color colour;
    };
    Line lines[] = {{"TUVOLO", 96, rgb(0xFFE14D)},
                    {"a rhythm game", 38, rgb(0xFFFFFF)},
                    {"", 40, rgb(0xFFFFFF)},
                    {"PICTURES, MUSIC, CHARTS AND VIDEOS", 34, rgb(0x6EE7FF)},
                    {"Made with tools/assetgen", 44, rgb(0xFFFFFF)},
                    {"", 40, rgb(0xFFFFFF)},
                    {"LETTERS", 34, rgb(0x6EE7FF)},
                    {"DejaVu, Liberation and DotGothic16, free fonts", 36, rgb(0xFFFFFF)},
                    {"", 40, rgb(0xFFFFFF)},
                    {"THANK YOU FOR PLAYING", 60, rgb(0xFF6FB5)}};
    const auto style = [](const Line& l) {
        return TextStyle{l.size, true, false, l.colour, kInk, 6, Align::Center};
    };
    double height = 0;
    {
        Canvas probe(8, 8);
        for (Line& l : lines) {
            if (*l.text) // a wide line is set smaller to fit the column, outline included
                l.size *= std::min(1.0, (column - style(l).line) / textSize(probe.cr(), l.text, style(l)).x);
            height += l.size * 1.6;
        }
    }
    auto roll = std::make_shared<Surface>();
    {
        Canvas c(1280, static_cast<int>(height) + 40);
        double y = 0;
        for (const Line& l : lines) {
            y += l.size * 1.6;
            if (*l.text) text(c.cr(), l.text, 640, y - l.size * 0.4, style(l));
        }
        *roll = Surface(c.release());
    }
    const double first = 260, last = -(height - 520); // the name first, the thanks last, mid-screen
    Cue cue{84,
            62,
            false,
            {0, 3, 4, 0},
            "x.......x.......",
            "................",
            "..x...x...x...x.",
            {4, 2, 0, 2, 4, 4, 5, -99},
            seconds,
            0x637265646974};
    return {"assets/videos/creditsend.mp4",
            "default",
            {Codec::H264, 1280, 720, kFps},
            seconds,
            [=](cairo_t* cr, int frame, double t) {
                gradient(cr, 1280, 720, rgb(0x14112A), rgb(0x3A2A7A));
                const double y = first + (last - first) * std::min(1.0, t / (seconds - 1.5));
                cairo_set_source_surface(cr, roll->get(), 0, y);
                cairo_paint(cr);
                const double phase = beatPhase(t, 84);
                drawLead(cr, leadX, 700, 0.55, playerIdle(phase), leadLook());
                drawDancer(cr, dancerX, 700, 0.5, dancerDance(frame % 30), false);
            },
            [cue] { return render(cue); }};
}

Video tenvar() {
    const double seconds = 3;
    return {"assets/videos/tenvar.mp4",
            "default",
            {Codec::H264, 1280, 720, kFps},
            seconds,
            [](cairo_t* cr, int, double t) {
                if (t < kBlockSeconds) return fourBlocks(cr, 1280, 720);
                gradient(cr, 1280, 720, rgb(0x0C0A10), rgb(0x2B2350));
                // The name shakes apart into its colour channels as the clip runs down.
                const double spread = 4 + 30 * (t - kBlockSeconds);
                const Color channels[] = {rgb(0xFF0000, 0.7), rgb(0x00FF00, 0.7), rgb(0x0000FF, 0.7)};
                for (int k = 0; k < 3; ++k)
                    text(cr, "TENVAR", 640 + (k - 1) * spread, 400 + (k - 1) * spread * 0.3,
                         {180, true, false, channels[k], kInk, 0, Align::Center});
                text(cr, "TENVAR", 640, 400, {180, true, false, rgb(0xFFFFFF), kInk, 10, Align::Center});
            },
            [seconds] { return tenvarSound(seconds); }};
}

// After the blocks: stars turning over a gradient, in two sizes and codecs.
Video blockClip(std::string path, std::string library, VideoFormat format, double seconds,
                const char* label) {
    return {std::move(path),
            std::move(library),
            format,
            seconds,
            [format, label](cairo_t* cr, int, double t) {
                const int w = format.width, h = format.height;
                if (t < kBlockSeconds) return fourBlocks(cr, w, h);
                gradient(cr, w, h, rgb(0x3A2A7A), rgb(0xB84D9E));
                const double unit = h / 360.0;
                for (int k = 0; k < 5; ++k) {
                    star(cr, w * (0.1 + 0.2 * k), h * 0.3 + std::sin(t * 3 + k) * 30 * unit, 34 * unit,
                         14 * unit, t * 2 + k);
                    fillInk(cr, k % 2 ? rgb(0x6EE7FF) : rgb(0xFFE14D), 4 * unit);
                }
                text(cr, label, w / 2.0, h * 0.75,
                     {60 * unit, true, false, rgb(0xFFFFFF), kInk, 6 * unit, Align::Center});
            },
            {}};
}

std::vector<Video> videos() {
    // Longest first, so the last one a thread takes is short.
    std::vector<Video> all;
    all.push_back(credits());
    all.push_back(weekScene("loidcutscene", kNightStage, leadLook(), playerLook(), "VUDE", 6,
                            {120,
                             60,
                             false,
                             {0, 5, 3, 4},
                             "x.......x.......",
                             "....x.......x...",
                             "..x...x...x...x.",
                             {2, 4, 2, 0},
                             0,
                             0x6c6f6964}));
    all.push_back(weekScene("endurancecutscene", kDuskStage, leadLook(), playerLook(), "ZUVOVIDUR", 6,
                            {140,
                             57,
                             true,
                             {0, 5, 6, 4},
                             "x.....x.x.......",
                             "....x.......x...",
                             "x.x.x.x.x.x.x.x.",
                             {0, 2, 4, 2, 0, -99},
                             0,
                             0x656e6475}));
    all.push_back(weekScene("vocacutscene", kVocaStage, vocaLeadLook(), vocaPlayerLook(), "VOCA", 6,
                            {100,
                             52,
                             true,
                             {0, 3, 5, 4},
                             "x...............",
                             "........x.......",
                             "x...x...x...x...",
                             {4, -99, 2, 0},
                             0,
                             0x766f6361}));
    all.push_back(tenvar());
    all.push_back(blockClip("assets/videos/daWeirdVid/dontDelete.webm", "default",
                            {Codec::VP8, 640, 360, kFps}, 2, "tuvolo"));
    all.push_back(blockClip("test-media/vp9-1280x720.webm", "", {Codec::VP9, 1280, 720, kFps}, 1, "VP9"));
    return all;
}

// ---- generator -------------------------------------------------------------------------------
struct Encoded {
    std::vector<std::uint8_t> bytes;
    Surface firstFrame;
};

Encoded encode(const Video& v) {
    const int count = static_cast<int>(std::lround(v.seconds * v.format.fps));
    Track sound;
    if (v.sound) sound = v.sound();
    VideoEncoder encoder(v.format, count, v.sound ? &sound : nullptr);
    Encoded out;
    Canvas c(v.format.width, v.format.height); // one canvas for every frame
    cairo_t* cr = c.cr();
    for (int i = 0; i < count; ++i) {
        cairo_save(cr);
        setColor(cr, rgb(0x000000));
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr); // every frame opaque, whatever the scene leaves bare
        cairo_restore(cr);
        cairo_save(cr);
        v.draw(cr, i, static_cast<double>(i) / v.format.fps);
        cairo_restore(cr);
        encoder.addFrame(c.surface());
        if (i == 0) out.firstFrame = copySurface(c.surface());
    }
    out.bytes = encoder.finish();
    return out;
}

void generateVideos(Pack& pack) {
    const std::vector<Video> all = videos();
    const auto encoded = inParallel<Encoded>(all.size(), [&all](std::size_t i) { return encode(all[i]); });
    PreviewGroup group{"videos (first frames)", {}};
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].library.empty())
            pack.writeLoose(all[i].path, encoded[i].bytes);
        else
            pack.write(all[i].library, all[i].path, AssetType::BINARY, encoded[i].bytes);
        cairo_surface_t* first = encoded[i].firstFrame.get();
        const double f = 150.0 / cairo_image_surface_get_width(first);
        group.entries.push_back({all[i].path.substr(all[i].path.rfind('/') + 1), scaled(first, f)});
    }
    previewGroups().push_back(std::move(group));
}

} // namespace

// Named to run before the contact sheet, which shows the first frames.
ASSETGEN_GENERATOR("art-videos", generateVideos);

} // namespace assetgen::video
