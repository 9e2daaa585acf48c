// The character atlases, their offsets files and the health-icon grid.
//
// One table per character: each row is an animation prefix, its frame count and the pose of
// every frame. Every frame of a character is drawn on the same canvas with the feet at the
// same point, so no animation needs an offset of its own; the offsets files list every
// animation so a later hand-tuned pack only edits numbers. The player's file lifts its stage
// animations by one amount (see kPlayerLift); the frame sizes are those of Characters.h.
#include "tools/assetgen/art/Atlas.h"
#include "tools/assetgen/art/Characters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace assetgen::art {

namespace {

using PoseFn = std::function<Pose(int frame, int count)>;

struct Row {
    const char* prefix;
    int frames;
    PoseFn pose;
};

struct Sheet {
    const char* character; // name of the offsets file
    const char* atlas;     // atlas key under images/characters/
    int width, height;
    double footX, footY;
    std::function<void(cairo_t*, double, double, const Pose&)> draw;
    std::vector<Row> rows;
    std::vector<const char*> animations; // animation names the game gives these rows
    int lift = 0;                        // drawn this much higher, but for the death rows
};

enum Dir { L, D, U, R };

// Each sing animation hits hardest on its first frame and settles over the rest.
double settle(int i) {
    const double amt[] = {1.1, 1.0, 0.96, 0.94, 0.93, 0.92};
    return amt[std::min(i, 5)];
}

Pose playerSing(Dir d) {
    Pose p;
    switch (d) {
    case L:
        p.x = -12, p.lean = -0.2, p.head = -0.12, p.armL = -1.75, p.elbowL = 0.15, p.armR = -1.1,
        p.elbowR = -0.5;
        p.spread = 1.2, p.hair = 0.8;
        break;
    case R:
        p.x = 12, p.lean = 0.2, p.head = 0.14, p.armL = 1.25, p.elbowL = 0.45, p.armR = 1.8, p.elbowR = -0.1;
        p.hair = -0.6;
        break;
    case U:
        p.y = -8, p.squash = 1.07, p.headLift = -8, p.head = -0.1, p.armL = -2.75, p.elbowL = 0.15,
        p.armR = 0.55;
        p.elbowR = 0.9, p.hair = 0.3;
        break;
    case D:
        p.y = 22, p.squash = 0.9, p.head = 0.1, p.headLift = 6, p.armL = -0.5, p.elbowL = -1.0, p.armR = 0.7;
        p.elbowR = 0.9, p.spread = 1.35;
        break;
    }
    p.mouth = 0.85;
    return p;
}

Pose dancerSing(Dir d) {
    Pose p;
    switch (d) {
    case L:
        p.x = -14, p.lean = -0.16, p.head = -0.1, p.armL = -1.7, p.elbowL = 0.1, p.armR = -0.6,
        p.elbowR = -1.2;
        p.hair = 0.7;
        break;
    case R:
        p.x = 14, p.lean = 0.16, p.head = 0.1, p.armR = 1.7, p.elbowR = -0.1, p.armL = 0.6, p.elbowL = 1.2;
        p.hair = -0.7;
        break;
    case U:
        p.y = -6, p.squash = 1.05, p.headLift = -5, p.armL = -2.75, p.elbowL = -0.2, p.armR = 2.75,
        p.elbowR = 0.2;
        break;
    case D:
        p.y = 20, p.squash = 0.92, p.head = 0.08, p.armL = -0.9, p.elbowL = 1.0, p.armR = 0.9,
        p.elbowR = -1.0;
        p.spread = 1.3;
        break;
    }
    p.mouth = 0.8;
    p.face = Face::Happy;
    return p;
}

Pose rivalSing(Dir d) {
    Pose p;
    p.face = Face::Focused;
    switch (d) {
    case L:
        p.x = -14, p.lean = -0.18, p.head = -0.12, p.armL = -1.75, p.elbowL = 0.1, p.armR = -0.7,
        p.elbowR = -0.7;
        p.hair = 0.8;
        break;
    case R:
        p.x = 14, p.lean = 0.2, p.head = 0.12, p.armR = 1.75, p.elbowR = 0.1, p.armL = 0.9, p.elbowL = 0.3;
        p.hair = -0.8;
        break;
    case U:
        p.y = -10, p.squash = 1.06, p.headLift = -8, p.head = -0.12, p.armR = 2.75, p.elbowR = -0.15,
        p.armL = -0.6;
        p.elbowL = -0.8;
        break;
    case D:
        p.y = 26, p.squash = 0.9, p.lean = 0.1, p.head = 0.16, p.armR = 0.35, p.elbowR = 1.5, p.armL = -0.45;
        p.elbowL = -0.9, p.spread = 1.3;
        break;
    }
    p.mouth = 0.9;
    return p;
}

Row sing(const char* prefix, Pose target) {
    return {prefix, 4, [target](int i, int) {
                Pose p = blend(Pose{}, target, settle(i));
                p.face = target.face;
                p.mouth = target.mouth * (i % 2 ? 0.82 : 1.0);
                return p;
            }};
}

Row miss(const char* prefix, Pose target) {
    return {prefix, 4, [target](int i, int) {
                Pose p = blend(Pose{}, target, 0.55);
                p.x += (i % 2 ? 6 : -6) * (1 - i / 4.0);
                p.face = Face::Hurt;
                p.mouth = 0.1;
                p.desat = 0.6;
                p.lean += 0.08;
                return p;
            }};
}

// Player: "bf". All fourteen rows of the boyfriend set.
Sheet playerSheet() {
    Sheet s{"bf",
            "BOYFRIEND",
            kPlayerFrame.width,
            kPlayerFrame.height,
            kPlayerFrame.footX,
            kPlayerFrame.footY,
            [](cairo_t* cr, double x, double y, const Pose& p) { drawPlayer(cr, x, y, 1, p); },
            {},
            {}};
    s.rows = {
        {"BF idle dance", 14, [](int i, int n) { return playerIdle(static_cast<double>(i) / n); }},
        sing("BF NOTE UP", playerSing(U)),
        sing("BF NOTE LEFT", playerSing(L)),
        sing("BF NOTE RIGHT", playerSing(R)),
        sing("BF NOTE DOWN", playerSing(D)),
        miss("BF NOTE UP MISS", playerSing(U)),
        miss("BF NOTE LEFT MISS", playerSing(L)),
        miss("BF NOTE RIGHT MISS", playerSing(R)),
        miss("BF NOTE DOWN MISS", playerSing(D)),
        {"BF HEY", 6,
         [](int i, int) {
             Pose p;
             const double hop = std::sin(M_PI * i / 5.0);
             p.y = -14 * hop, p.armL = -2.55, p.elbowL = -0.3, p.armR = 2.55, p.elbowR = 0.3;
             p.face = Face::Happy, p.mouth = 1, p.squash = 1.04, p.hair = 0.5 * hop;
             return p;
         }},
        {"BF dies", 16,
         [](int i, int) {
             Pose p;
             const double t = i / 15.0;
             p.face = i < 4 ? Face::Hurt : Face::Dead;
             p.mouth = i < 4 ? 0.6 : 0.1;
             p.fold = std::min(1.0, std::max(0.0, (i - 2) / 9.0));
             p.lean = i < 4 ? 0.25 * std::sin(M_PI * i / 4.0) : 0;
             p.armL = -0.4 - 0.6 * p.fold, p.armR = 0.4 + 0.3 * p.fold, p.elbowL = -0.2, p.elbowR = 0.2;
             if (i >= 12) p.y = -3 * std::sin(M_PI * (i - 12) / 3.0); // small bounce on landing
             p.desat = 0.25 + 0.5 * t;
             return p;
         }},
        {"BF Dead Loop", 12,
         [](int i, int) {
             Pose p;
             p.face = Face::Dead, p.fold = 1, p.armL = -1.0, p.armR = 0.7, p.desat = 0.75, p.stars = i;
             p.head = 0.06 * std::sin(2 * M_PI * i / 12);
             return p;
         }},
        {"BF Dead confirm", 14,
         [](int i, int) {
             Pose p;
             if (i < 4) {
                 p.fold = 1 - i / 4.0;
                 p.face = Face::Happy;
             } else {
                 const double hop = std::sin(M_PI * ((i - 4) % 5) / 4.0);
                 p.y = -12 * hop, p.armL = -2.5, p.armR = 2.5, p.face = Face::Happy, p.mouth = 1;
             }
             p.flash = std::max(0.0, 0.85 - i * 0.14);
             return p;
         }},
        {"BF idle shaking", 4,
         [](int i, int) {
             Pose p;
             p.x = (i % 2 ? 4 : -4), p.face = Face::Scared, p.mouth = 0.3, p.armL = 0.5, p.elbowL = 2.0,
             p.armR = -0.5;
             p.elbowR = -2.0, p.squash = 0.95, p.y = 6, p.hair = (i % 2 ? 0.3 : -0.3);
             return p;
         }},
    };
    s.animations = {"idle",       "singUP",       "singLEFT",      "singRIGHT",    "singDOWN",
                    "singUPmiss", "singLEFTmiss", "singRIGHTmiss", "singDOWNmiss", "hey",
                    "firstDeath", "deathLoop",    "deathConfirm",  "scared"};
    s.lift = kPlayerLift;
    return s;
}

// Dancer: "gf". The dance is one 31-frame strip that the game cuts into its two halves.
Sheet dancerSheet() {
    Sheet s{"gf",
            "GF_assets",
            kDancerFrame.width,
            kDancerFrame.height,
            kDancerFrame.footX,
            kDancerFrame.footY,
            [](cairo_t* cr, double x, double y, const Pose& p) { drawDancer(cr, x, y, 1, p, true); },
            {},
            {}};
    s.rows = {
        {"GF Cheer", 6,
         [](int i, int) {
             Pose p;
             const double hop = std::sin(M_PI * i / 5.0);
             p.y = -12 * hop, p.armL = -2.7, p.armR = 2.7, p.elbowL = -0.3, p.elbowR = 0.3,
             p.face = Face::Happy;
             p.mouth = 1, p.hair = 0.6 * (i % 2 ? 1 : -1) * hop;
             return p;
         }},
        sing("GF left note", dancerSing(L)),
        sing("GF Right Note", dancerSing(R)),
        sing("GF Up Note", dancerSing(U)),
        sing("GF Down Note", dancerSing(D)),
        {"gf sad", 13,
         [](int i, int) {
             Pose p;
             const double slump = std::min(1.0, i / 5.0);
             p.y = 8 * slump, p.head = 0.25 * slump, p.headLift = 6 * slump, p.squash = 1 - 0.06 * slump;
             p.armL = -0.15, p.armR = 0.15, p.elbowL = 0.5, p.elbowR = -0.5, p.face = Face::Hurt;
             p.mouth = i % 4 < 2 ? 0.1 : 0.35, p.desat = 0.45 * slump;
             p.x = i >= 5 ? (i % 2 ? 2 : -2) : 0; // sobbing
             return p;
         }},
        {"GF Dancing Beat", 31, [](int i, int) { return dancerDance(i); }},
        {"GF Dancing Beat Hair blowing", 4,
         [](int i, int) {
             Pose p;
             p.hair = 1.0 + 0.15 * std::sin(M_PI * i / 2), p.lean = -0.05, p.armL = -2.3, p.elbowL = -2.0;
             p.armR = 0.4, p.face = Face::Hurt, p.mouth = 0.25, p.wind = i / 4.0;
             return p;
         }},
        {"GF Dancing Beat Hair Landing", 12,
         [](int i, int) {
             Pose p = dancerDance(30);
             const double t = i / 11.0;
             p.hair = std::cos(M_PI * 2.5 * t) * (1 - t);
             p.y = 6 * std::sin(M_PI * t);
             p.face = t > 0.5 ? Face::Happy : Face::Normal;
             return p;
         }},
        {"GF FEAR", 4,
         [](int i, int) {
             Pose p;
             p.x = (i % 2 ? 4 : -4), p.face = Face::Scared, p.mouth = 0.4, p.armL = -2.4, p.elbowL = -2.3;
             p.armR = 2.4, p.elbowR = 2.3, p.y = 8, p.squash = 0.95;
             return p;
         }},
    };
    s.animations = {"cheer",     "singLEFT",   "singRIGHT", "singUP",   "singDOWN", "sad",
                    "danceLeft", "danceRight", "hairBlow",  "hairFall", "scared"};
    s.lift = kDancerLift;
    return s;
}

// Rival: "dad". Every animation loops, so the sing frames swing back and forth.
Sheet rivalSheet() {
    Sheet s{"dad",
            "DAD_ASSETS",
            460,
            560,
            230,
            545,
            [](cairo_t* cr, double x, double y, const Pose& p) { drawRival(cr, x, y, 1, p); },
            {},
            {}};
    auto loopSing = [](const char* prefix, Pose target) {
        return Row{prefix, 4, [target](int i, int) {
                       Pose p = blend(Pose{}, target, i % 2 ? 0.95 : 1.05);
                       p.face = target.face;
                       p.mouth = target.mouth * (i % 2 ? 0.8 : 1.0);
                       p.hair = target.hair * (i % 2 ? 0.6 : 1.0);
                       return p;
                   }};
    };
    s.rows = {
        {"Dad idle dance", 12, [](int i, int n) { return rivalIdle(static_cast<double>(i) / n); }},
        loopSing("Dad Sing Note UP", rivalSing(U)),
        loopSing("Dad Sing Note RIGHT", rivalSing(R)),
        loopSing("Dad Sing Note DOWN", rivalSing(D)),
        loopSing("Dad Sing Note LEFT", rivalSing(L)),
    };
    s.animations = {"idle", "singUP", "singRIGHT", "singDOWN", "singLEFT"};
    return s;
}

void writeSheet(Pack& pack, const Sheet& s) {
    Atlas atlas("shared", std::string("characters/") + s.atlas);
    for (const Row& row : s.rows) {
        atlas.animation(
            row.prefix, row.frames, s.width, s.height,
            [&](cairo_t* cr, int i, int n) { s.draw(cr, s.footX, s.footY, row.pose(i, n)); },
            [&](cairo_surface_t* surface, int i, int n) { applyPoseFilter(surface, row.pose(i, n)); });
    }
    atlas.write(pack);
    writeOffsets(pack, s.character, {s.animations.begin(), s.animations.end()}, s.lift);
}

// ---- health icons ------------------------------------------------------------------------
// 150 x 150 cells, ten to a row; cell numbers as the icon table of the game gives them.
constexpr int kCell = 150, kCols = 10, kRows = 4;

void genericFace(cairo_t* cr, double cx, double cy, Color skin, bool losing, int style) {
    ellipse(cr, cx, cy, 54, 52);
    fillInk(cr, skin, 5);
    if (style % 3 == 1) { // little horns
        polygon(cr, {{cx - 40, cy - 30}, {cx - 50, cy - 66}, {cx - 20, cy - 46}});
        fillInk(cr, darken(skin, 0.3), 4);
        polygon(cr, {{cx + 40, cy - 30}, {cx + 50, cy - 66}, {cx + 20, cy - 46}});
        fillInk(cr, darken(skin, 0.3), 4);
    } else if (style % 3 == 2) { // a tuft
        blob(cr, {{cx - 30, cy - 40},
                  {cx - 10, cy - 70},
                  {cx + 12, cy - 52},
                  {cx + 34, cy - 64},
                  {cx + 30, cy - 38}});
        fillInk(cr, darken(skin, 0.35), 4);
    }
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    for (double side : {-1.0, 1.0}) {
        const double x = side * 20, y = -4, r = 8;
        if (losing) {
            stroke(cr, {{x - r * side, y - r * 0.8}, {x + r * side * 0.8, y}, {x - r * side, y + r * 0.8}},
                   4.5, kInk);
        } else {
            ellipse(cr, x, y, r * 0.8, r * 1.2);
            setColor(cr, kInk);
            cairo_fill(cr);
        }
    }
    if (losing) {
        stroke(cr, {{-14, 26}, {-5, 22}, {5, 26}, {14, 22}}, 4, kInk);
    } else {
        cairo_new_path(cr);
        cairo_arc(cr, 0, 8, 16, M_PI * 0.2, M_PI * 0.8);
        setColor(cr, kInk);
        cairo_set_line_width(cr, 4.5);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// The play screen centres an icon's 150-pixel cell on the health bar: the score line starts
// 121 rows down the cell, and with the bar at the top of the screen (downscroll) the cell's
// first 21 rows are above it. So every face is fitted into the rows between, clear of both.
constexpr double kFaceTop = 24, kFaceBottom = 116, kFaceLeft = 6, kFaceRight = 144;

void iconGrid(Pack& pack) {
    Canvas grid(kCell * kCols, kCell * kRows);
    // A face drawn around the middle of a canvas roomier than the cell, fitted into the cell's
    // free rows; pixel-art faces keep their hard pixels.
    constexpr int kRoom = 220;
    auto face = [&](int index, const std::function<void(cairo_t*, double, double)>& draw, bool losing,
                    bool pixelated = false) {
        Canvas c(kRoom, kRoom);
        draw(c.cr(), kRoom / 2.0, kRoom / 2.0);
        Surface s(c.release());
        if (losing) desaturate(s.get(), 0.55, rgb(0x8E7CFF), 0.25);
        const std::optional<Trim> shown = trimOf(s.get(), 16);
        if (!shown) return;
        const double x0 = shown->left, y0 = shown->top, x1 = x0 + shown->width, y1 = y0 + shown->height;
        const double k =
            std::min({1.0, (kFaceBottom - kFaceTop) / (y1 - y0), (kFaceRight - kFaceLeft) / (x1 - x0)});
        const double x = (index % kCols) * kCell, y = (index / kCols) * kCell;
        cairo_t* cr = grid.cr();
        cairo_save(cr);
        cairo_rectangle(cr, x, y, kCell, kCell);
        cairo_clip(cr);
        cairo_translate(cr, x + (kFaceLeft + kFaceRight) / 2 - k * (x0 + x1) / 2,
                        y + (kFaceTop + kFaceBottom) / 2 - k * (y0 + y1) / 2);
        cairo_scale(cr, k, k);
        cairo_set_source_surface(cr, s.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), pixelated ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    };
    // A head of the player puppet; mirrored, it faces the player across the bar, as the lead's
    // figure does.
    auto playerHead = [](const Look& look, bool mirrored, Face f, double mouth) {
        return [=](cairo_t* cr, double x, double y) {
            cairo_save(cr);
            if (mirrored) {
                cairo_translate(cr, 2 * x, 0);
                cairo_scale(cr, -1, 1);
            }
            drawPlayerHead(cr, x - 8, y + 14, 0.78, f, mouth, look);
            cairo_restore(cr);
        };
    };
    for (int k = 0; k < 2; ++k) {
        const Face f = k ? Face::Hurt : Face::Normal;
        const double mouth = k ? 0.1 : 0.3;
        face(0 + k, playerHead(playerLook(), false, f, mouth), k == 1);
        // "rilo", the lead singer of the expo weeks (the table gives "face" and "rilo-voca" the
        // same cells, so the lead's head is the same in every outfit).
        face(10 + k, playerHead(leadLook(), true, f, mouth), k == 1);
        // "rilo-mad": the lead in his red-haired mood.
        face(24 + k, playerHead(leadMadLook(), true, k ? Face::Scared : Face::Focused, mouth), k == 1);
    }
    face(
        12, [](cairo_t* cr, double x, double y) { drawRivalHead(cr, x, y + 4, 1.1, Face::Focused, 0.2); },
        false);
    face(
        13, [](cairo_t* cr, double x, double y) { drawRivalHead(cr, x, y + 4, 1.1, Face::Hurt, 0.1); }, true);
    face(
        16, [](cairo_t* cr, double x, double y) { drawDancerHead(cr, x, y + 8, 0.95, Face::Happy, 0.3); },
        false);
    // "bf-old": the player in a chunky retro rendering, drawn tiny and blown up; "bf-pixel" the
    // same idea in full colour.
    auto blownUp = [&](int index, double size, double scale, Face f, bool retro) {
        Canvas tiny{static_cast<int>(size), static_cast<int>(size)};
        drawPlayerHead(tiny.cr(), size / 2, size / 2 + 2, scale, f, 0.3);
        Surface small(tiny.release());
        if (retro) desaturate(small.get(), 0.7, rgb(0xFFC98A), 0.5);
        face(
            index,
            [&](cairo_t* cr, double x, double y) {
                const double zoom = 150 / size;
                cairo_translate(cr, x - 75, y - 75);
                cairo_scale(cr, zoom, zoom);
                cairo_set_source_surface(cr, small.get(), 0, 0);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                cairo_paint(cr);
            },
            false, true);
    };
    blownUp(14, 38, 0.24, Face::Normal, true);
    blownUp(15, 38, 0.24, Face::Hurt, true);
    blownUp(21, 30, 0.19, Face::Normal, false);
    // Every other character of the table gets a plain face of its own colour, so no icon is empty.
    struct Generic {
        int normal, losing;
        std::uint32_t skin;
    };
    const Generic generic[] = {{2, 3, 0xF2A541},   {4, 5, 0x5CCB6B},   {6, 7, 0xF26DB0},   {8, 9, 0x8E8CA3},
                               {17, 18, 0xE05A47}, {19, 20, 0x7B5CF2}, {22, -1, 0xFFB36B}, {23, -1, 0xB0F0FF},
                               {27, -1, 0xFFD84A}, {28, 29, 0xFF9ECF}};
    int style = 0;
    for (const Generic& g : generic) {
        ++style;
        face(
            g.normal,
            [&](cairo_t* cr, double x, double y) { genericFace(cr, x, y + 6, rgb(g.skin), false, style); },
            false);
        if (g.losing >= 0)
            face(
                g.losing,
                [&](cairo_t* cr, double x, double y) { genericFace(cr, x, y + 6, rgb(g.skin), true, style); },
                true);
    }
    // Cell 30 ("invisible") stays empty on purpose: that opponent is never seen.
    Surface s(grid.release());
    writeImage(pack, "default", "iconGrid", s.get());
}

// The girlfriend versions of the expo weeks ("gf-expo", "carol", "gf-voca") take only the
// dance strip and the sad strip, from atlases outside the characters folder; each is the
// dancer in its own light, standing low in a tall frame (see kSpeakerDancerFrame).
void speakerDancers(Pack& pack) {
    struct Version {
        const char* key;
        std::uint32_t tint;
        double amount;
    };
    const Version versions[] = {{"expo/gf_rilo", 0xFFFFFF, 0},
                                {"expo/carol_speaker", 0x6EE7FF, 0.3},
                                {"expo/voca/voca_gf", 0xB8283F, 0.3}};
    const Sheet sheet = dancerSheet();
    const FigureFrame& f = kSpeakerDancerFrame;
    for (const Version& v : versions) {
        Atlas atlas("default", v.key);
        for (const Row& row : sheet.rows) {
            const std::string prefix = row.prefix;
            if (prefix != "GF Dancing Beat" && prefix != "gf sad") continue;
            atlas.animation(
                row.prefix, row.frames, f.width, f.height,
                [&](cairo_t* cr, int i, int n) { sheet.draw(cr, f.footX, f.footY, row.pose(i, n)); },
                [&](cairo_surface_t* surface, int i, int n) {
                    applyPoseFilter(surface, row.pose(i, n));
                    if (v.amount > 0) wash(surface, rgb(v.tint), v.amount);
                });
        }
        atlas.write(pack);
    }
}

void characters(Pack& pack) {
    writeSheet(pack, playerSheet());
    writeSheet(pack, dancerSheet());
    writeSheet(pack, rivalSheet());
    speakerDancers(pack);
    iconGrid(pack);
}

ASSETGEN_GENERATOR("art-characters", characters);

} // namespace

Pose singPose(Puppet puppet, SingDir dir) {
    const Dir d = dir == SingDir::Left ? L : dir == SingDir::Down ? D : dir == SingDir::Up ? U : R;
    switch (puppet) {
    case Puppet::Player:
        return playerSing(d);
    case Puppet::Dancer:
        return dancerSing(d);
    case Puppet::Rival:
        return rivalSing(d);
    }
    return Pose{};
}

Pose blend(const Pose& a, const Pose& b, double t) {
    auto m = [t](double x, double y) { return x + (y - x) * t; };
    Pose p = b;
    p.x = m(a.x, b.x), p.y = m(a.y, b.y), p.lean = m(a.lean, b.lean), p.squash = m(a.squash, b.squash);
    p.head = m(a.head, b.head), p.headLift = m(a.headLift, b.headLift);
    p.armL = m(a.armL, b.armL), p.elbowL = m(a.elbowL, b.elbowL), p.armR = m(a.armR, b.armR),
    p.elbowR = m(a.elbowR, b.elbowR);
    p.spread = m(a.spread, b.spread), p.mouth = m(a.mouth, b.mouth), p.hair = m(a.hair, b.hair);
    p.desat = m(a.desat, b.desat), p.flash = m(a.flash, b.flash), p.fold = m(a.fold, b.fold);
    return p;
}

} // namespace assetgen::art
