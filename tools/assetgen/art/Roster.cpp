// The rest of the character roster: every atlas a roster name loads besides "bf", "gf" and
// "dad", drawn from the three puppets in each character's own look, and the offsets files.
//
// Sections: frame tables (an animation is a prefix, a frame count and a pose per frame), the
// sheet writer (one canvas per character, so every animation keeps its size and the feet
// stay put; pixel characters are drawn whole and shrunk to a sixth with hard edges, since the
// game scales them six-fold), the looks, the characters, the generator.
#include "tools/assetgen/art/Atlas.h"
#include "tools/assetgen/art/Characters.h"

#include <cmath>
#include <functional>

namespace assetgen::art {
namespace {

// ---- frame tables ----------------------------------------------------------------------
using PoseFn = std::function<Pose(int frame)>;
using DrawFn = std::function<void(cairo_t*, const Pose&)>;

// One row of a sheet. fill() calls pose with i from 0 to frames - 1, so a pose function must cope
// with that range and nothing beyond it.
struct Anim {
    std::string prefix;
    int frames;
    PoseFn pose;
    int hold = 1;     // each drawn pose serves this many frames (long dance strips)
    DrawFn draw = {}; // instead of the sheet's
    Pt shift = {};    // moves the figure on its canvas, against a draw offset the game fixes
};

// What fill() needs to draw one atlas. The canvas size belongs to the sheet, not to the animation,
// and draw may be null when it is assigned later, as the pairs on one canvas do.
struct Sheet {
    std::string library, key;
    int width, height;
    DrawFn draw;
    std::vector<Anim> anims;
    bool pixel = false;
};

// A mirrored puppet is flipped left to right when drawn, so the pose for Left would point right on
// screen. Swapping the two beforehand cancels that; Up and Down pass through unchanged.
SingDir mirrored(SingDir d) {
    return d == SingDir::Left ? SingDir::Right : d == SingDir::Right ? SingDir::Left : d;
}

// A sing animation: the hit on the first frame, settling after.
Anim sing(std::string prefix, Puppet puppet, SingDir dir, bool mirror, int frames = 3,
          Face face = Face::Normal, double mouth = -1) {
    // The target is worked out once and captured by value, so the pose function stays valid after
    // this call returns.
    const Pose target = singPose(puppet, mirror ? mirrored(dir) : dir);
    return {std::move(prefix), frames, [=](int i) {
                // The first frame asks for 1.1 of the way from rest to the target, an overshoot
                // that gives the hit its punch; the next two use 0.96 and 0.92.
                Pose p = blend(Pose{}, target, i == 0 ? 1.1 : 1.0 - 0.04 * i);
                // Face::Normal stands for "keep the pose's own face", so a caller can't use it to
                // force a plain face. A negative mouth in the next line works the same way. Odd
                // frames close the mouth to 0.82 of its opening, which makes it quiver.
                p.face = face == Face::Normal ? target.face : face;
                p.mouth = (mouth >= 0 ? mouth : target.mouth) * (i % 2 ? 0.82 : 1.0);
                return p;
            }};
}

Anim miss(std::string prefix, Puppet puppet, SingDir dir, bool mirror) {
    const Pose target = singPose(puppet, mirror ? mirrored(dir) : dir);
    return {std::move(prefix), 3, [=](int i) {
                // Goes just over half way to the sing pose, so a miss reads as a failed attempt at
                // the same direction.
                Pose p = blend(Pose{}, target, 0.55);
                // A dying shake added to the pose's own x: -6, then 4, then -2 over the three
                // frames.
                p.x += (i % 2 ? 6 : -6) * (1 - i / 3.0);
                p.face = Face::Hurt, p.mouth = 0.1, p.desat = 0.6, p.lean += 0.08;
                return p;
            }};
}

Anim idle(std::string prefix, Puppet puppet, int frames = 8, Face face = Face::Normal) {
    return {std::move(prefix), frames, [=](int i) {
                // t stops short of 1: eight frames run from 0 to 0.875. The loop's return to frame
                // 0 supplies the missing step, so no pose is shown twice in a row at the seam.
                const double t = static_cast<double>(i) / frames;
                // The dancer gets the rest pose, index 30 of her dance, and the bob in the line
                // after next is what moves her: y goes from 0 to 6 at half time and back.
                Pose p = puppet == Puppet::Rival    ? rivalIdle(t)
                         : puppet == Puppet::Dancer ? dancerDance(30)
                                                    : playerIdle(t);
                if (puppet == Puppet::Dancer) p.y = 6 * std::sin(M_PI * t);
                if (face != Face::Normal) p.face = face;
                return p;
            }};
}

// A two-sided sway for the names that alternate dances: frames 0 to 14 lean one way, 15 up to
// the last but one the other, the last is the rest pose both halves start from.
Anim sway(std::string prefix, Puppet puppet, int frames) {
    return {std::move(prefix), frames,
            [=](int i) {
                // The dancer's poses come from the shared dance table. The last frame takes its
                // rest pose at 30, and the cap at 29 keeps frames of a longer strip from reaching
                // that pose early.
                if (puppet == Puppet::Dancer) return dancerDance(i >= frames - 1 ? 30 : std::min(i, 29));
                Pose p = playerIdle(0);
                if (i == frames - 1) return p;
                const double side = i < 15 ? -1 : 1;
                // The first half has 15 steps and the second takes what is left before the rest
                // frame: 15 for a strip of 31, 16 for one of 32. A player strip must be longer
                // than 16 frames, or there is no second side.
                const int half = i < 15 ? 15 : frames - 16;
                const double s = std::sin(M_PI * (i < 15 ? i : i - 15) / half);
                // x, lean and head follow the side of the sway while the hair goes the other way,
                // as if it trailed behind. s rises from 0 to 1 and falls again within a half, so
                // both sides begin from the same upright stance.
                p.x = 14 * side * s, p.lean = 0.1 * side * s, p.head = 0.1 * side * s,
                p.hair = -0.7 * side * s;
                // y is 6 where a half begins and 0 at the widest point of the sway, which gives
                // one bounce per side.
                p.y = 6 * (1 - s);
                (side < 0 ? p.armL : p.armR) = side * (0.4 + 1.6 * s);
                p.face = s > 0.6 ? Face::Happy : Face::Normal, p.mouth = 0.2 * s;
                return p;
            },
            2};
}

Anim hey(std::string prefix, int frames = 4) {
    return {std::move(prefix), frames, [=](int i) {
                Pose p;
                // A half sine over the strip: with four frames the hop is 0, 0.87, 0.87, 0, so the
                // figure rises about 12 and is back on the ground at the end. The division needs
                // at least two frames.
                const double hop = std::sin(M_PI * i / (frames - 1));
                p.y = -14 * hop, p.armL = -2.55, p.elbowL = -0.3, p.armR = 2.55, p.elbowR = 0.3;
                p.face = Face::Happy, p.mouth = 1;
                return p;
            }};
}

std::vector<Anim> deaths(const std::string& dies, const std::string& loop, const std::string& confirm) {
    // The game over moves its camera onto the figure at the fall's thirteenth frame, so the fall
    // has sixteen.
    return {{dies, 16,
             [](int i) {
                 Pose p;
                 // The face goes from hurt to dead at frame 4, while the fold takes until frame 10
                 // and then stays at 1.
                 p.face = i < 4 ? Face::Hurt : Face::Dead, p.mouth = 0.3, p.fold = std::min(1.0, i / 10.0);
                 // Colour drains from 0.25 to 0.75 at frame 15. Together with the full fold this
                 // is the state the loop below holds, so the change from fall to loop doesn't
                 // jump.
                 p.desat = 0.25 + 0.5 * i / 15.0;
                 return p;
             }},
            {loop, 4,
             [](int i) {
                 Pose p;
                 p.face = Face::Dead, p.fold = 1, p.desat = 0.75, p.stars = i * 3;
                 return p;
             }},
            {confirm, 4, [](int i) {
                 Pose p;
                 // Starts at the loop's full fold and unfolds over two frames: 1, 0.5, 0, 0. The
                 // flash beside it fades from 0.8 to 0.05; both are clamped at 0.
                 p.fold = std::max(0.0, 1 - i / 2.0), p.face = Face::Happy, p.mouth = 1;
                 p.flash = std::max(0.0, 0.8 - i * 0.25);
                 return p;
             }}};
}

// ---- sheet writer ------------------------------------------------------------------------
void fill(Atlas& atlas, const Sheet& s) {
    for (const Anim& a : s.anims) {
        // Declared inside the animation loop, so the first frame of an animation can't repeat the
        // last pose of the one before.
        Surface held;
        for (int i = 0; i < a.frames; ++i) {
            // A frame that isn't a multiple of hold repeats the last drawn one. The pose function
            // is then not called, so with a hold of 2 it sees even indices only, and motion that
            // lives on odd ones doesn't show.
            if (i % a.hold != 0 && held) {
                atlas.add(Atlas::frameName(a.prefix, i), copySurface(held.get()));
                continue;
            }
            const Pose p = a.pose(i);
            Canvas c(s.width, s.height);
            // Applied before the puppet draws and before a mirrored player flips the axes, so a
            // positive x moves the figure right on the canvas whichever way he faces.
            cairo_translate(c.cr(), a.shift.x, a.shift.y);
            (a.draw ? a.draw : s.draw)(c.cr(), p);
            Surface frame(c.release());
            // The colour effects work on the full-size drawing, before the shrink, and a held
            // frame is copied after both, so repeats need no further treatment.
            applyPoseFilter(frame.get(), p);
            if (s.pixel) frame = pixelArt(frame.get(), 1.0 / 6);
            // The copy must precede the move in the next line, which leaves frame without its
            // surface. With a hold of 1 there is nothing to repeat and the copy is spared.
            if (a.hold > 1) held = copySurface(frame.get());
            atlas.add(Atlas::frameName(a.prefix, i), std::move(frame));
        }
    }
}

void writeSheet(Pack& pack, const Sheet& s) {
    Atlas atlas(s.library, s.key);
    fill(atlas, s);
    atlas.write(pack);
}

// Puppets on their canvases. A mirrored player faces screen right, as the opponents do; the
// frame's foot point is where his feet land either way.
DrawFn player(const Look& look, bool mirror, const FigureFrame& f = {440, 430, 214, 416}) {
    // Captures look and frame by value. Callers pass temporaries and f may be the default
    // argument, so references would dangle once the expression that built the sheet ends.
    return [=](cairo_t* cr, const Pose& p) {
        if (mirror) {
            // Together the two calls turn x into width - x. The figure is then drawn at width -
            // footX: for the default frame that is 440 - 214 = 226, which lands on 440 - 226 =
            // 214, the same foot point as unmirrored.
            cairo_translate(cr, f.width, 0);
            cairo_scale(cr, -1, 1);
        }
        drawPlayer(cr, mirror ? f.width - f.footX : f.footX, f.footY, 1, p, look);
    };
}
DrawFn dancer(const Look& look, bool platform) {
    // With a platform the foot line is 490 instead of 560, which leaves 90 pixels below it on the
    // usual canvas of 580.
    return
        [=](cairo_t* cr, const Pose& p) { drawDancer(cr, 230, platform ? 490 : 560, 1, p, platform, look); };
}
DrawFn rival(const Look& look) {
    return [=](cairo_t* cr, const Pose& p) { drawRival(cr, 230, 545, 1, p, look); };
}

// ---- looks ---------------------------------------------------------------------------------
Look christmas(Look l) {
    // The look arrives by value, so the caller's stays as it was. Only the top's two colours and
    // the hat change: hair, skin and trousers still tell the characters apart, but a hat set
    // earlier is replaced.
    l.top = rgb(0xC8323C), l.topLight = rgb(0xFF8A80), l.hat = Hat::Santa;
    return l;
}
Look vocaPlayer() {
    return vocaPlayerLook();
}
Look rilo() {
    return leadLook();
}
Look riloMad() {
    return leadMadLook();
}
Look riloVoca() {
    return vocaLeadLook();
}
Look clown() {
    // Like the looks after it, this starts from a finished look and overrides some fields. What
    // isn't set here follows the base, so a change to the lead's look also reaches the clown.
    Look l = rilo();
    l.skin = rgb(0xFAF6F0), l.top = rgb(0xF2D43D), l.topLight = rgb(0xFF5A5F), l.bottom = rgb(0x2F7BE0);
    l.hat = Hat::Jester, l.hatColor = rgb(0xE2383F), l.nose = true;
    return l;
}
Look mom() {
    Look l = dancerLook();
    l.skin = rgb(0xF0C6A8), l.hair = rgb(0x3A2554), l.hairDark = rgb(0xFF5A8A), l.top = rgb(0xD83A5A);
    l.topLight = rgb(0xFF8FA6), l.accent = rgb(0x2A2233), l.bottom = rgb(0x2A2233), l.shoe = rgb(0xD83A5A);
    return l;
}
Look monster() {
    // Built on the rival, whose puppet draws it. The horns are lost in the Christmas version,
    // since christmas() puts its own hat in their place.
    Look l = rivalLook();
    l.skin = rgb(0x8FD16A), l.hair = rgb(0x3F7A34), l.top = rgb(0x5B3A7A), l.topLight = rgb(0x8E6BB8);
    l.accent = rgb(0xF2A541), l.hat = Hat::Horns, l.hatColor = rgb(0xF4EBD0);
    return l;
}
Look dadChristmas() {
    Look l = rivalLook();
    l.top = rgb(0xB3262F), l.topLight = rgb(0xFF7A7A), l.accent = rgb(0x2F8F4E), l.hat = Hat::Santa;
    return l;
}
Look zeno() {
    Look l = playerLook();
    l.skin = rgb(0xE9C09A), l.hair = rgb(0x4AA8FF), l.hairDark = rgb(0x2A6FC9), l.top = rgb(0xEDEDF5);
    l.topLight = rgb(0xFFFFFF), l.bottom = rgb(0x3A3F4A), l.sole = rgb(0x4AA8FF);
    l.hat = Hat::Beanie, l.hatColor = rgb(0x2A6FC9);
    return l;
}
Look schoolRival() {
    Look l = rivalLook();
    l.hair = rgb(0x2B2B3A), l.top = rgb(0x2F6B4F), l.topLight = rgb(0x59A67F), l.accent = rgb(0xE04848);
    return l;
}
Look spirit() {
    Look l = rivalLook();
    l.skin = rgb(0xF3E6FF), l.hair = rgb(0xFF4D6D), l.top = rgb(0xB0203F), l.topLight = rgb(0xFF4D6D);
    l.accent = rgb(0x1C1A2E), l.bottom = rgb(0x54102A), l.shoe = rgb(0x54102A);
    return l;
}

// ---- characters ------------------------------------------------------------------------------
const std::vector<std::string> kBfAnimations = {
    "idle",          "singUP",       "singLEFT", "singRIGHT",  "singDOWN",  "singUPmiss",   "singLEFTmiss",
    "singRIGHTmiss", "singDOWNmiss", "hey",      "firstDeath", "deathLoop", "deathConfirm", "scared"};

// The boyfriend set's rows, in the table's order; the first `rows` of them.
std::vector<Anim> bfRows(int rows, bool wind) {
    // The order has to match kBfAnimations, because callers cut both lists at the same count: 9
    // takes idle, sings and misses, 10 adds the hey, and 14 adds the three deaths and the shaking.
    // The closing 0 in "BF NOTE UP0" keeps it from being the start of "BF NOTE UP MISS".
    std::vector<Anim> all = {idle("BF idle dance", Puppet::Player),
                             sing("BF NOTE UP0", Puppet::Player, SingDir::Up, false),
                             sing("BF NOTE LEFT0", Puppet::Player, SingDir::Left, false),
                             sing("BF NOTE RIGHT0", Puppet::Player, SingDir::Right, false),
                             sing("BF NOTE DOWN0", Puppet::Player, SingDir::Down, false),
                             miss("BF NOTE UP MISS", Puppet::Player, SingDir::Up, false),
                             miss("BF NOTE LEFT MISS", Puppet::Player, SingDir::Left, false),
                             miss("BF NOTE RIGHT MISS", Puppet::Player, SingDir::Right, false),
                             miss("BF NOTE DOWN MISS", Puppet::Player, SingDir::Down, false),
                             hey("BF HEY")};
    for (Anim& a : deaths("BF dies", "BF Dead Loop", "BF Dead confirm"))
        all.push_back(a);
    all.push_back({"BF idle shaking", 2, [](int i) {
                       Pose p;
                       p.x = i ? 4 : -4, p.face = Face::Scared, p.mouth = 0.3, p.y = 6;
                       return p;
                   }});
    // Drops the rows past the count. rows must lie between 0 and 14; a larger number would append
    // blank entries with no prefix and no pose.
    all.resize(static_cast<std::size_t>(rows));
    if (wind)
        for (Anim& a : all) {
            // The old function is copied out first and the wrapper owns that copy. If the wrapper
            // called a.pose instead, it would call itself without end.
            PoseFn inner = a.pose;
            a.pose = [inner](int i) {
                Pose p = inner(i);
                p.hair = 0.9;
                return p;
            };
        }
    return all;
}

void boyfriends(Pack& pack) {
    writeSheet(pack, {"shared", "characters/bfCar", 440, 430, player(playerLook(), false), bfRows(9, true)});
    // The same 9 as in bfRows above, so the file lists the nine animations the sheet has frames
    // for.
    writeOffsets(pack, "bf-car", {kBfAnimations.begin(), kBfAnimations.begin() + 9});
    writeSheet(pack, {"shared", "characters/bfChristmas", 440, 430, player(christmas(playerLook()), false),
                      bfRows(10, false)});
    writeOffsets(pack, "bf-christmas", {kBfAnimations.begin(), kBfAnimations.begin() + 10});
    writeSheet(pack, {"shared", "characters/voca_bf", kPlayerFrame.width, kPlayerFrame.height,
                      player(vocaPlayer(), false, kPlayerFrame), bfRows(14, false)});
    // This set passes all 14 names and a lift, which writeOffsets() gives to the living animations
    // but not to the deaths.
    writeOffsets(pack, "bf-voca", kBfAnimations, kVocaPlayerLift);

    // Drawn on the full 440 by 430 canvas and shrunk by fill(), so the pixel version uses the same
    // poses and foot point as the large one. Its prefixes differ from the usual set, so the rows
    // are built here instead of with bfRows.
    Sheet pixel{"shared", "characters/bfPixel", 440, 430, player(playerLook(), false), {}, true};
    pixel.anims = {idle("BF IDLE", Puppet::Player, 4)};
    // Up, left, right, down, as in kBfAnimations. With the idle in front and the misses after the
    // sings, the nine rows match the first nine names written below.
    const std::pair<const char*, SingDir> dirs[] = {
        {"UP", SingDir::Up}, {"LEFT", SingDir::Left}, {"RIGHT", SingDir::Right}, {"DOWN", SingDir::Down}};
    for (const auto& [name, dir] : dirs)
        pixel.anims.push_back(sing(std::string("BF ") + name + " NOTE", Puppet::Player, dir, false, 2));
    for (const auto& [name, dir] : dirs)
        pixel.anims.push_back(miss(std::string("BF ") + name + " MISS", Puppet::Player, dir, false));
    writeSheet(pack, pixel);
    writeOffsets(pack, "bf-pixel", {kBfAnimations.begin(), kBfAnimations.begin() + 9});

    Sheet dead{"shared", "characters/bfPixelsDEAD", 440, 430, player(playerLook(), false), {}, true};
    // The same three death strips under this sheet's own prefixes; the living poses are in the
    // sheet above.
    dead.anims = deaths("BF Dies pixel", "Retry Loop", "RETRY CONFIRM");
    writeSheet(pack, dead);
    writeOffsets(pack, "bf-pixel-dead", {"singUP", "firstDeath", "deathLoop", "deathConfirm"});
}

void girlfriends(Pack& pack) {
    // The car version: the dance strip with the hair streaming in the wind.
    Anim car = sway("GF Dancing Beat Hair blowing CAR", Puppet::Dancer, 31);
    // Replaces just the pose; the prefix, the 31 frames and the hold of 2 from sway() stay.
    car.pose = [](int i) {
        Pose p = dancerDance(i);
        // The hair stays between 0.8 and 1 so that it keeps streaming. As the hold draws even
        // frames only, i % 4 is 0 or 2 and the wind alternates between 0 and 0.5.
        p.hair = 0.9 + 0.1 * std::sin(i), p.wind = (i % 4) / 4.0;
        return p;
    };
    writeSheet(pack, {"shared", "characters/gfCar", 460, 580, dancer(dancerLook(), true), {car}});
    // The dance strip holds both sides one after the other, so danceLeft and danceRight share a
    // single row of the sheet.
    writeOffsets(pack, "gf-car", {"singUP", "danceLeft", "danceRight"});

    writeSheet(pack, {"shared",
                      "characters/gfPixel",
                      460,
                      580,
                      dancer(dancerLook(), true),
                      {sway("GF IDLE", Puppet::Dancer, 31)},
                      true});
    writeOffsets(pack, "gf-pixel", {"singUP", "danceLeft", "danceRight"});

    // Christmas: the whole girlfriend set.
    Sheet xmas{"shared", "characters/gfChristmas", 460, 580, dancer(christmas(dancerLook()), true), {}};
    xmas.anims = {{"GF Cheer", 4,
                   [](int i) {
                       Pose p;
                       // Over four frames the jump is 0, -10.4, -10.4 and 0; negative y is up, and
                       // she lands on the last frame.
                       p.y = -12 * std::sin(M_PI * i / 3), p.armL = -2.7, p.armR = 2.7, p.face = Face::Happy;
                       p.mouth = 1;
                       return p;
                   }},
                  sing("GF left note", Puppet::Dancer, SingDir::Left, false),
                  sing("GF Right Note", Puppet::Dancer, SingDir::Right, false),
                  sing("GF Up Note", Puppet::Dancer, SingDir::Up, false),
                  sing("GF Down Note", Puppet::Dancer, SingDir::Down, false),
                  {"gf sad", 13,
                   [](int i) {
                       Pose p;
                       p.y = 8, p.head = 0.25, p.face = Face::Hurt, p.mouth = i % 4 < 2 ? 0.1 : 0.35,
                       p.desat = 0.4;
                       return p;
                   },
                   4},
                  sway("GF Dancing Beat", Puppet::Dancer, 31),
                  {"GF Dancing Beat Hair blowing", 4,
                   [](int i) {
                       Pose p;
                       // The wind phase steps by a quarter and would reach 1 on a fifth frame, so
                       // the four frames loop evenly with the hair fully out.
                       p.hair = 1, p.armL = -2.3, p.elbowL = -2.0, p.face = Face::Hurt, p.wind = i / 4.0;
                       return p;
                   }},
                  {"GF Dancing Beat Hair Landing", 12,
                   [](int i) {
                       Pose p = dancerDance(30);
                       // A swing that dies away. It starts at 1, where the blowing strip holds the
                       // hair, and the factor behind it falls to 0 at frame 11. The hold of 3
                       // draws frames 0, 3, 6 and 9, which gives about 1, -0.39, -0.19 and 0.18.
                       p.hair = std::cos(M_PI * 2.5 * i / 11) * (1 - i / 11.0);
                       return p;
                   },
                   3},
                  {"GF FEAR", 2, [](int i) {
                       Pose p;
                       p.x = i ? 4 : -4, p.face = Face::Scared, p.armL = -2.4, p.elbowL = -2.3, p.armR = 2.4;
                       p.elbowR = 2.3;
                       return p;
                   }}};
    writeSheet(pack, xmas);
    writeOffsets(pack, "gf-christmas",
                 {"cheer", "singLEFT", "singRIGHT", "singUP", "singDOWN", "sad", "danceLeft", "danceRight",
                  "hairBlow", "hairFall", "scared"});
}

// The free-play week's singer, a player puppet turned to face the player.
std::vector<Anim> riloRows(bool misses, bool hey_) {
    // The rows are mirrored below, so the direction in a prefix is the one seen on screen. The
    // added 0 separates "Rilo Sing Note UP0" from the MISS prefix that begins with the same words.
    std::vector<Anim> rows = {sway("Rilo idle dance", Puppet::Player, 32)};
    const std::pair<const char*, SingDir> dirs[] = {
        {"UP", SingDir::Up}, {"DOWN", SingDir::Down}, {"LEFT", SingDir::Left}, {"RIGHT", SingDir::Right}};
    for (const auto& [name, dir] : dirs)
        rows.push_back(sing(std::string("Rilo Sing Note ") + name + "0", Puppet::Player, dir, true));
    // Misses and the hey are optional because two sheets share this builder and one of them is
    // written without either.
    if (misses)
        for (const auto& [name, dir] : dirs)
            rows.push_back(miss(std::string("Rilo Sing Note ") + name + " MISS", Puppet::Player, dir, true));
    if (hey_) rows.push_back(hey("rilo hey"));
    // No death rows: the lead's death is the game-over screen's sad sprite, so the character's
    // "firstDeath", "deathLoop" and "deathConfirm" prefixes find no frames.
    return rows;
}

// The game draws the lead's animations with fixed offsets of its own (a table in the game, not
// an offsets file); each is undone here by moving the figure as much on its canvas, so that the
// lead keeps his place in the frame whatever he sings.
struct FixedOffset {
    // Compared in full with an animation's prefix, so a renamed row quietly loses its correction
    // unless this table is changed as well.
    const char* prefix;
    double x, y;
};
// Serves both the ordinary lead and the voca one. The latter has no misses or hey, and entries
// without a matching row simply do nothing.
const std::vector<FixedOffset> kLeadOffsets = {{"Rilo Sing Note UP0", 19, 51},
                                               {"Rilo Sing Note DOWN0", 11, 0},
                                               {"Rilo Sing Note LEFT0", 41, -1},
                                               {"Rilo Sing Note RIGHT0", -51, 1},
                                               {"Rilo Sing Note UP MISS", 19, 51},
                                               {"Rilo Sing Note DOWN MISS", 11, 0},
                                               {"Rilo Sing Note LEFT MISS", 42, -1},
                                               {"Rilo Sing Note RIGHT MISS", -53, 0},
                                               {"rilo hey", 53, 7}};
// These prefixes have no closing 0 because the mad sheet's rows are named without it.
const std::vector<FixedOffset> kMadLeadOffsets = {
    {"Rilo Sing Note UP", 1, 0},           {"Rilo Sing Note DOWN", 11, 0},
    {"Rilo Sing Note LEFT", 38, 0},        {"Rilo Sing Note RIGHT", -23, 0},
    {"Rilo Scream Sing Note UP", 10, 0},   {"Rilo Scream Sing Note DOWN", 11, 0},
    {"Rilo Scream Sing Note LEFT", 44, 0}, {"Rilo Scream Sing Note RIGHT", -22, 0}};

// The lead on his play-screen frame, each animation moved against its offset.
Sheet leadSheet(const std::string& key, const Look& look, std::vector<Anim> anims,
                const std::vector<FixedOffset>& offsets, const FigureFrame& frame = kLeadFrame) {
    // Takes each row by reference, since a copy would lose the shift. Rows missing from the table,
    // such as the idle, keep a shift of 0; for "Rilo Sing Note RIGHT0" the figure moves 51 to the
    // left and 1 down.
    for (Anim& a : anims)
        for (const FixedOffset& o : offsets)
            if (a.prefix == o.prefix) a.shift = {o.x, o.y};
    return {"shared", key, frame.width, frame.height, player(look, true, frame), std::move(anims)};
}

void rilos(Pack& pack) {
    writeSheet(pack, leadSheet("characters/tn_rilo_assets", rilo(), riloRows(true, true), kLeadOffsets));
    // Uses its own frame instead of the default one; leadSheet() takes canvas size and foot point
    // from that same frame, so they can't disagree.
    writeSheet(pack, leadSheet("characters/voca_rilo", riloVoca(), riloRows(false, false), kLeadOffsets,
                               kVocaLeadFrame));

    std::vector<Anim> mad = {idle("Rilo idle dance", Puppet::Player, 8, Face::Focused)};
    const std::pair<const char*, SingDir> dirs[] = {
        {"UP", SingDir::Up}, {"DOWN", SingDir::Down}, {"LEFT", SingDir::Left}, {"RIGHT", SingDir::Right}};
    for (const auto& [name, dir] : dirs)
        mad.push_back(
            sing(std::string("Rilo Sing Note ") + name, Puppet::Player, dir, true, 3, Face::Focused));
    // The scream rows reuse the sing poses with a scared face and the mouth forced to 1, so it is
    // 1 on even frames and 0.82 on the odd one, whatever the direction's own mouth would be.
    for (const auto& [name, dir] : dirs)
        mad.push_back(sing(std::string("Rilo Scream Sing Note ") + name, Puppet::Player, dir, true, 3,
                           Face::Scared, 1.0));
    writeSheet(pack, leadSheet("characters/tn_rilo_mad", riloMad(), std::move(mad), kMadLeadOffsets));

    // Built directly rather than through leadSheet(), so these rows get no shift and stand on the
    // default frame of player().
    Sheet c{"shared", "characters/clown_rilo_assets", 440, 430, player(clown(), true), {}};
    c.anims = {idle("Idle", Puppet::Player, 6, Face::Happy),
               sing("Sing Up", Puppet::Player, SingDir::Up, true, 2),
               sing("Sing Right", Puppet::Player, SingDir::Right, true, 2),
               sing("Sing Down", Puppet::Player, SingDir::Down, true, 2),
               sing("Sing Left", Puppet::Player, SingDir::Left, true, 2)};
    writeSheet(pack, c);

    // His sad pose on the game-over screen: played at one frame a second, not looped, so each
    // frame is a beat of slumping a little further. The game-over camera keeps the frame's
    // bottom edge near the middle of the view, so he stands at its bottom (and where the lead's
    // own figure stands on his frame, which shows behind him): whole, above the view's middle.
    constexpr FigureFrame kSadFrame{kLeadFrame.width, 727, kLeadFrame.footX, kLeadFrame.footY};
    Sheet sad{"default", "expo/reelooTex", kSadFrame.width, kSadFrame.height, player(rilo(), true, kSadFrame),
              {}};
    sad.anims = {{"reeloo", 4, [](int i) {
                      Pose p;
                      p.face = Face::Hurt, p.mouth = 0.15;
                      // Each frame adds one step: y goes 4, 9, 14, 19, the lean from -0.05 to
                      // -0.14 and the head's tilt from 0.12 to 0.30. The steps are equal, so a
                      // fifth frame would simply carry the slump on.
                      p.y = 4 + 5 * i, p.lean = -0.05 - 0.03 * i, p.head = 0.12 + 0.06 * i;
                      p.headLift = 3 * i;
                      p.armL = -0.12, p.elbowL = -0.05, p.armR = 0.12, p.elbowR = 0.05;
                      p.spread = 0.85, p.desat = 0.25 + 0.08 * i;
                      return p;
                  }}};
    writeSheet(pack, sad);
}

// Five rows of idle and four sing prefixes, in the order the roster adds them.
std::vector<Anim> fiveRows(const std::string& idlePrefix, const std::vector<std::string>& sings,
                           Puppet puppet, bool mirror) {
    // Used for characters with an idle and four plain sings, drawn by whichever puppet is passed;
    // six idle frames and two per sing.
    std::vector<Anim> rows = {idle(idlePrefix, puppet, 6)};
    // sings must hold four prefixes in this order. The index is not checked, and a list in another
    // order would put the poses under the wrong names.
    const SingDir dirs[] = {SingDir::Up, SingDir::Down, SingDir::Left, SingDir::Right};
    for (int k = 0; k < 4; ++k)
        rows.push_back(sing(sings[static_cast<std::size_t>(k)], puppet, dirs[k], mirror, 2));
    return rows;
}

// Lists the same rows as fiveRows, in the same order; for the rival sheets, which store their
// directions differently, it merely names what to write.
const std::vector<std::string> kFive = {"idle", "singUP", "singDOWN", "singLEFT", "singRIGHT"};

void grownUps(Pack& pack) {
    // The last two are easy to confuse: "Mom Left Pose" gets the left pose, and "Mom Pose Left",
    // in fourth place, gets the right one.
    const std::vector<std::string> momSings = {"Mom Up Pose", "MOM DOWN POSE", "Mom Left Pose",
                                               "Mom Pose Left"};
    writeSheet(pack, {"shared", "characters/Mom_Assets", 460, 580, dancer(mom(), false),
                      fiveRows("Mom Idle", momSings, Puppet::Dancer, false)});
    writeOffsets(pack, "mom", kFive);
    // The car version differs by the hat alone; rows and prefixes are the same as in the sheet
    // before it.
    Look momCar = mom();
    momCar.hat = Hat::Beanie, momCar.hatColor = rgb(0x2A2233);
    writeSheet(pack, {"shared", "characters/momCar", 460, 580, dancer(momCar, false),
                      fiveRows("Mom Idle", momSings, Puppet::Dancer, false)});
    writeOffsets(pack, "mom-car", kFive);

    const std::vector<std::string> monsterSings = {"monster up note", "monster down", "Monster left note",
                                                   "Monster Right note"};
    writeSheet(pack, {"shared", "characters/Monster_Assets", 460, 560, rival(monster()),
                      fiveRows("monster idle", monsterSings, Puppet::Rival, false)});
    writeOffsets(pack, "monster", kFive);
    writeSheet(pack, {"shared", "characters/monsterChristmas", 460, 560, rival(christmas(monster())),
                      fiveRows("monster idle", monsterSings, Puppet::Rival, false)});
    writeOffsets(pack, "monster-christmas", kFive);

    // The parents share one canvas: the father on the left, the mother on the right; each
    // side's rows make the other stand by.
    Sheet parents{"shared", "characters/mom_dad_christmas_assets", 760, 580, nullptr, {}};
    // Copied into both draw functions below, which live on in the sheet and its rows.
    const Look dad = dadChristmas(), mother = christmas(mom());
    // The sheet's default: the pose drives the father and the mother stands in her rest pose. It
    // serves the idle and his four sings.
    parents.draw = [dad, mother](cairo_t* cr, const Pose& p) {
        drawRival(cr, 230, 560, 1, p, dad);
        drawDancer(cr, 530, 560, 1, dancerDance(30), false, mother);
    };
    // The reverse: the father is fixed at the start of his idle while the pose drives the mother.
    // Both functions use the same foot points, so neither parent moves when the singer changes.
    const DrawFn motherSings = [dad, mother](cairo_t* cr, const Pose& p) {
        drawRival(cr, 230, 560, 1, rivalIdle(0), dad);
        drawDancer(cr, 530, 560, 1, p, false, mother);
    };
    parents.anims.push_back(idle("Parent Christmas Idle", Puppet::Rival, 6));
    const std::pair<const char*, SingDir> dirs[] = {
        {"Up", SingDir::Up}, {"Down", SingDir::Down}, {"Left", SingDir::Left}, {"Right", SingDir::Right}};
    for (const auto& [name, dir] : dirs)
        parents.anims.push_back(
            sing(std::string("Parent ") + name + " Note Dad", Puppet::Rival, dir, false, 2));
    for (const auto& [name, dir] : dirs) {
        // The pose is made for the dancer puppet, since the mother is the one it will drive, and
        // the row's own draw then replaces the sheet's. Without that, the father would be drawn in
        // her pose.
        Anim a = sing(std::string("Parent ") + name + " Note Mom", Puppet::Dancer, dir, false, 2);
        a.draw = motherSings;
        parents.anims.push_back(a);
    }
    writeSheet(pack, parents);
    // The first five names are the idle and the father's sings; the -alt ones are the mother's, in
    // the same order of directions.
    writeOffsets(pack, "parents-christmas",
                 {"idle", "singUP", "singDOWN", "singLEFT", "singRIGHT", "singUP-alt", "singDOWN-alt",
                  "singLEFT-alt", "singRIGHT-alt"});

    // Two small trick-or-treaters side by side.
    Look pumpkin = playerLook(), skull = playerLook();
    pumpkin.top = rgb(0xF28C28), pumpkin.topLight = rgb(0xFFC074), pumpkin.hair = rgb(0x6B3FA0);
    pumpkin.hairDark = rgb(0x4A2A73), pumpkin.hat = Hat::Beanie, pumpkin.hatColor = rgb(0xF28C28);
    skull.skin = rgb(0xF4F1EA), skull.top = rgb(0x2B2B38), skull.topLight = rgb(0xDADAE6),
    skull.hair = rgb(0xDADAE6);
    skull.hairDark = rgb(0x9A9AB0), skull.bottom = rgb(0x1C1A2E);
    Sheet spooky{"shared", "characters/spooky_duo_assets", 560, 340, nullptr, {}};
    spooky.draw = [pumpkin, skull](cairo_t* cr, const Pose& p) {
        drawPlayer(cr, 170, 330, 0.75, p, pumpkin);
        // A copy with the hair turned the other way, so that the two don't look like one figure
        // stamped twice. Everything else in the pose is shared and they move in step.
        Pose other = p;
        other.hair = -p.hair;
        drawPlayer(cr, 390, 330, 0.75, other, skull);
    };
    spooky.anims = {sing("spooky UP NOTE", Puppet::Player, SingDir::Up, false, 2),
                    sing("spooky DOWN note", Puppet::Player, SingDir::Down, false, 2),
                    sing("note sing left", Puppet::Player, SingDir::Left, false, 2),
                    sing("spooky sing right", Puppet::Player, SingDir::Right, false, 2),
                    {"spooky dance idle", 15,
                     [](int i) {
                         Pose p = playerIdle(0);
                         const double side = i < 8 ? -1 : 1;
                         // i % 8 restarts the sine at frame 8, where the side changes. With a hold
                         // of 2 the drawn frames are 0, 2, 4, 6 and 8, 10, 12, 14, so each side
                         // gets the same four strengths: 0, 0.78, 0.97 and 0.43.
                         const double s = std::sin(M_PI * (i % 8) / 7.0);
                         p.x = 10 * side * s, p.lean = 0.12 * side * s, p.hair = -side * s;
                         (side < 0 ? p.armL : p.armR) = side * (0.5 + 2.0 * s);
                         p.face = Face::Happy, p.mouth = 0.4 * s;
                         return p;
                     },
                     2}};
    writeSheet(pack, spooky);
    writeOffsets(pack, "spooky", {"singUP", "singDOWN", "singLEFT", "singRIGHT", "danceLeft", "danceRight"});

    const std::vector<std::string> zenoSings = {"zeno Up note0", "Zeno Down Note0", "Zeno NOTE LEFT0",
                                                "Zeno Note Right0"};
    Sheet z{"shared",
            "characters/Zeno_TVR_assetss",
            440,
            430,
            player(zeno(), false),
            fiveRows("Zeno Idle Dance", zenoSings, Puppet::Player, false)};
    // The misses are appended right, left, up, down, unlike the sings, and the offsets list below
    // follows that same order.
    z.anims.push_back(miss("Zeno Note Right Miss", Puppet::Player, SingDir::Right, false));
    z.anims.push_back(miss("Zeno NOTE LEFT miss", Puppet::Player, SingDir::Left, false));
    z.anims.push_back(miss("zeno Up note miss", Puppet::Player, SingDir::Up, false));
    z.anims.push_back(miss("Zeno Down Note MISS", Puppet::Player, SingDir::Down, false));
    writeSheet(pack, z);
    writeOffsets(pack, "zeno",
                 {"idle", "singUP", "singDOWN", "singLEFT", "singRIGHT", "singRIGHTmiss", "singLEFTmiss",
                  "singUPmiss", "singDOWNmiss"});
}

void pixelRivals(Pack& pack) {
    // The school rival and its angry rows share one atlas.
    Sheet r{"shared", "characters/rival", 460, 560, rival(schoolRival()), {}, true};
    const std::pair<const char*, SingDir> dirs[] = {
        {"UP", SingDir::Up}, {"LEFT", SingDir::Left}, {"RIGHT", SingDir::Right}, {"DOWN", SingDir::Down}};
    r.anims.push_back(idle("Rival Idle", Puppet::Rival, 4, Face::Normal));
    for (const auto& [name, dir] : dirs)
        r.anims.push_back(
            sing(std::string("RIVAL ") + name + " NOTE", Puppet::Rival, dir, false, 2, Face::Normal, 0.8));
    r.anims.push_back(idle("Angry Rival Idle", Puppet::Rival, 4, Face::Focused));
    for (const auto& [name, dir] : dirs)
        r.anims.push_back(sing(std::string("Angry Rival ") + name + " NOTE", Puppet::Rival, dir, false, 2));
    // Index 5 is the first angry row: the calm idle and four sings fill 0 to 4. Adding a calm row
    // above means moving this number too.
    for (std::size_t k = 5; k < r.anims.size(); ++k) { // the angry rows run hot
        PoseFn inner = r.anims[k].pose;
        r.anims[k].pose = [inner](int i) {
            Pose p = inner(i);
            // Clears both colour effects, and the next line puts the stern face on the sings as
            // well, which were built with the face of their own poses.
            p.flash = 0, p.desat = 0;
            p.face = Face::Focused;
            return p;
        };
    }
    writeSheet(pack, r);
    // Two character names read one atlas, so each gets its own offsets file with the same five
    // animations.
    writeOffsets(pack, "rival", kFive);
    writeOffsets(pack, "rival-angry", kFive);

    // The spirit: a packer-text sheet. Its image is found both with and without a library.
    Sheet s{"shared", "characters/spirit", 460, 560, rival(spirit()), {}, true};
    s.anims = {idle("idle spirit_", Puppet::Rival, 4, Face::Scared),
               sing("up_", Puppet::Rival, SingDir::Up, false, 2, Face::Scared, 1.0),
               sing("right_", Puppet::Rival, SingDir::Right, false, 2, Face::Scared, 1.0),
               sing("left_", Puppet::Rival, SingDir::Left, false, 2, Face::Scared, 1.0),
               sing("spirit down_", Puppet::Rival, SingDir::Down, false, 2, Face::Scared, 1.0)};
    // Takes the place of writeSheet(), which would end in the ordinary write(); here the filled
    // atlas goes out through writePacker() to two libraries.
    Atlas atlas("shared", "characters/spirit");
    fill(atlas, s);
    atlas.writePacker(pack, {"shared", "default"});
    writeOffsets(pack, "spirit", {"idle", "singUP", "singRIGHT", "singLEFT", "singDOWN"});
}

// "invisible": the opponent prefixes on frames with nothing in them. The endless stage's
// opponent: its frame's height turns the camera as the play opens and in the opponent's
// sections to where the player stands whole (see kUnseenOpponentFrame).
void invisible(Pack& pack) {
    Atlas atlas("default", "lmao");
    // The usual opponent prefixes, one frame apiece. Each canvas is released without drawing, so
    // what counts is its size, which is the same for the five.
    for (const char* prefix : {"Dad idle dance", "Dad Sing Note UP", "Dad Sing Note RIGHT",
                               "Dad Sing Note DOWN", "Dad Sing Note LEFT"}) {
        Canvas blank(kUnseenOpponentFrame.width, kUnseenOpponentFrame.height);
        atlas.add(Atlas::frameName(prefix, 0), Surface(blank.release()));
    }
    atlas.write(pack);
}

void roster(Pack& pack) {
    boyfriends(pack);
    girlfriends(pack);
    rilos(pack);
    grownUps(pack);
    pixelRivals(pack);
    invisible(pack);
}

} // namespace

ASSETGEN_GENERATOR("art-roster", roster);

// Every frame of a character shares its canvas and foot point, so no animation needs a draw
// offset of its own; the files list each animation the roster adds, so hand tuning only edits
// numbers.
void writeOffsets(Pack& pack, const std::string& name, const std::vector<std::string>& animations, int lift) {
    // One line per name, in the order given: the name, x and y. A lift of 12 would give "idle 0
    // 12" but "deathLoop 0 0".
    std::string text;
    for (const std::string& a : animations) {
        // rfind with a start of 0 tests whether the name begins with "death", which catches
        // deathLoop and deathConfirm; firstDeath has to be named separately. Another death
        // animation under a different kind of name would receive the lift.
        const bool death = a == "firstDeath" || a.rfind("death", 0) == 0;
        text += a + " 0 " + std::to_string(death ? 0 : lift) + "\n";
    }
    // The character's name goes straight into the file name, so "bf-car" ends as
    // "bf-carOffsets.txt"; it has to be the roster name, not the atlas key "bfCar".
    pack.writeText("shared", imagePath("shared", "characters/" + name + "Offsets.txt"), AssetType::TEXT,
                   text);
}

} // namespace assetgen::art
