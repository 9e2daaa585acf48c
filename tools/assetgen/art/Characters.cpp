// Puppet drawing of the three singers.
//
// Sections: skeleton (joints from a pose), shared parts (limbs, shoes, faces), the player,
// the dancer, the rival, shared poses.
#include "tools/assetgen/art/Characters.h"

#include <algorithm>
#include <cmath>

namespace assetgen::art {
namespace {

// ---- skeleton --------------------------------------------------------------------------
struct Body {
    // Sizes in unscaled drawing units. legLen is the whole leg, split into two equal halves at the
    // knee. hipW, shoulderW and footSpread are measured from the body's middle to one side, so the
    // full width is twice the number. The Body constants below fill these fields by position, so a
    // change of order here must be made there too.
    double legLen, torso, headR, hipW, shoulderW, upperArm, foreArm, armW, legW, footSpread;
    // Steers the knees and the direction a fold tips the body. The shoes and the turn of the face
    // are set separately in each character's drawing code, so changing this alone does not turn a
    // figure round.
    int facing; // -1 screen left, 0 front, 1 screen right
};

// Positions are relative to the character's foot point, with y growing downwards, so a standing
// body has negative y. up and perp are directions of length 1 along and across the torso, not
// points.
struct Joints {
    Pt hip, shoulder, head, up, perp;
    Pt shoulderL, shoulderR, elbowL, elbowR, handL, handR;
    Pt hipL, hipR, kneeL, kneeR, footL, footR;
};

Pt add(Pt a, Pt b) {
    return {a.x + b.x, a.y + b.y};
}
Pt sub(Pt a, Pt b) {
    return {a.x - b.x, a.y - b.y};
}
Pt mul(Pt a, double k) {
    return {a.x * k, a.y * k};
}
// Turns a limb angle into a direction: 0 hangs straight down, positive swings to screen right, and
// beyond a quarter turn (about 1.57) the limb points upwards. An angle of -1.75 gives about
// (-0.98, -0.18), out to the left and slightly raised.
Pt dir(double a) {
    return {std::sin(a), std::cos(a)};
}
Pt lerp(Pt a, Pt b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
double len(Pt a) {
    return std::hypot(a.x, a.y);
}
// A point of the torso's own frame (lx across, ly upwards from the hips) in world space.
Pt local(const Joints& j, double lx, double ly) {
    // The frame moves with the hips and turns with the lean, but it is not scaled: squash and fold
    // move j.shoulder, not a point asked for here.
    return add(j.hip, add(mul(j.perp, lx), mul(j.up, ly)));
}

// Places the knee so that thigh and shin are each half of legLen, from the right-angled triangle
// between hip, knee and the middle of the hip-foot line. For a leg pointing straight down, side 1
// bends the knee to screen left and -1 to screen right.
Pt knee(Pt hip, Pt foot, double legLen, double side) {
    const Pt d = sub(foot, hip);
    const double dist = len(d);
    const Pt mid = lerp(hip, foot, 0.5);
    const double half = legLen / 2;
    // A foot out of reach gives a straight leg, which is then drawn longer than legLen. This also
    // keeps the square root below from going negative, and the tiny-distance test avoids dividing
    // by zero when hip and foot coincide.
    if (dist >= legLen || dist < 1e-6) return mid;
    const double out = std::sqrt(half * half - dist * dist / 4);
    const Pt n{-d.y / dist, d.x / dist}; // perpendicular; side picks the bending direction
    return add(mid, mul(n, out * side));
}

// Works upwards from the ground: feet, hips, torso direction, shoulders and head, then the arms
// outwards and the knees last, since each step uses the points before it. The three draw functions
// call this once and hang all their body shapes on the result.
Joints skeleton(const Body& b, const Pose& p) {
    Joints j;
    // The sign of p.y picks the motion. Negative lifts feet and hips together as a jump; positive
    // lowers the hips over planted feet. For the player (legLen 96) the hips stand at -92.16; y =
    // 22 brings them to -70.16 with the feet still at 0, while y = -14 puts the feet at -14 and
    // the hips at -106.16. A full fold lowers the hips by a further 52.8.
    const double jump = std::min(p.y, 0.0), crouch = std::max(p.y, 0.0) + p.fold * b.legLen * 0.55;
    const double spread = b.footSpread * p.spread;
    // The feet take 30 percent of the sideways shift, so the body sways over its stance instead of
    // sliding: x = -12 moves the hips by 12 units and the feet by 3.6.
    j.footL = {-spread + p.x * 0.3, jump};
    j.footR = {spread + p.x * 0.3, jump};
    j.hip = {p.x, jump - b.legLen * 0.96 + crouch};
    // A fold tips the body the way it faces; a front-facing body counts as facing right, as it
    // needs some direction to fall.
    const double lean = p.lean + p.fold * 0.55 * (b.facing == 0 ? 1 : b.facing);
    j.up = {std::sin(lean), -std::cos(lean)};
    j.perp = {std::cos(lean), std::sin(lean)};
    const double torso = b.torso * p.squash * (1 - p.fold * 0.15);
    // Squash and fold shorten the spine here, and the head and both arm roots follow because they
    // are placed from the same torso length.
    j.shoulder = add(j.hip, mul(j.up, torso));
    const Pt headUp{std::sin(lean + p.head + p.fold * 0.4 * (b.facing == 0 ? 1 : b.facing)),
                    -std::cos(lean + p.head)};
    // The centre of the head sits less than one radius above the shoulder point, so the head
    // overlaps the collar and no neck has to be drawn. headLift is added on the screen's vertical
    // whatever the lean; negative values raise the head.
    j.head = add(add(j.shoulder, mul(headUp, b.headR * 0.82)), {0, p.headLift});
    // Arms hang from a little below the collar, so the shoulder's round cap stays off the face.
    const Pt armRoot = add(j.hip, mul(j.up, torso * 0.8));
    j.shoulderL = add(armRoot, mul(j.perp, -b.shoulderW));
    j.shoulderR = add(armRoot, mul(j.perp, b.shoulderW));
    j.elbowL = add(j.shoulderL, mul(dir(p.armL), b.upperArm));
    j.elbowR = add(j.shoulderR, mul(dir(p.armR), b.upperArm));
    // The elbow angle is relative to the upper arm, so the two are added. An arm at 1.2 with an
    // elbow of -2.1 gives a forearm at -0.9, pointing down and back towards the body: a hand on
    // the hip.
    j.handL = add(j.elbowL, mul(dir(p.armL + p.elbowL), b.foreArm));
    j.handR = add(j.elbowR, mul(dir(p.armR + p.elbowR), b.foreArm));
    j.hipL = local(j, -b.hipW, 0);
    j.hipR = local(j, b.hipW, 0);
    // Knees bend forward for a character in profile, outward for one facing the viewer.
    const double sideL = b.facing == 0 ? 1 : -b.facing, sideR = b.facing == 0 ? -1 : -b.facing;
    j.kneeL = knee(j.hipL, j.footL, b.legLen, sideL);
    j.kneeR = knee(j.hipR, j.footR, b.legLen, sideR);
    return j;
}

// ---- shared parts ------------------------------------------------------------------------
void arm(cairo_t* cr, Pt s, Pt e, Pt h, double w, Color sleeve, Color skin) {
    limb(cr, {s, e, h}, w, sleeve);
    // The hand is painted after the sleeve so that it covers the sleeve's end.
    ellipse(cr, h.x, h.y, w * 0.62, w * 0.62);
    fillInk(cr, skin, 4);
}

// The leg stops short of the ground so its round end hides inside the shoe.
void leg(cairo_t* cr, Pt hip, Pt kn, Pt foot, double w, Color c) {
    limb(cr, {hip, kn, {foot.x, foot.y - w * 0.6}}, w, c);
}

void shoe(cairo_t* cr, Pt foot, double facing, double size, Color upper, Color sole) {
    const double dx = facing * size * 0.35;
    ellipse(cr, foot.x + dx, foot.y - size * 0.32, size * 0.72, size * 0.42);
    fillInk(cr, upper, 4.5);
    // The sole comes second to cover the lower edge of the upper. Its bottom ends 0.04 of the size
    // below the foot point, 1.44 units at size 36.
    roundRect(cr, foot.x + dx - size * 0.74, foot.y - size * 0.16, size * 1.48, size * 0.2, size * 0.1);
    fillInk(cr, sole, 3.5);
}

// (x, y) is the centre and the other measures scale with r. left matters for the Hurt and Focused
// shapes, which are not symmetrical. A face without a case here gets no eye at all.
void eye(cairo_t* cr, double x, double y, double r, Face face, bool left) {
    switch (face) {
    case Face::Happy:
        stroke(cr, {{x - r, y + r * 0.3}, {x, y - r * 0.7}, {x + r, y + r * 0.3}}, r * 0.55, kInk);
        break;
    case Face::Hurt: {
        // Mirrors the chevron so that the two eyes read as > and <, both pointing towards the
        // nose.
        const double s = left ? 1 : -1;
        stroke(cr, {{x - r * s, y - r * 0.8}, {x + r * s * 0.8, y}, {x - r * s, y + r * 0.8}}, r * 0.5, kInk);
        break;
    }
    case Face::Dead:
        stroke(cr, {{x - r, y - r}, {x + r, y + r}}, r * 0.45, kInk);
        stroke(cr, {{x - r, y + r}, {x + r, y - r}}, r * 0.45, kInk);
        break;
    case Face::Scared:
        ellipse(cr, x, y, r * 1.15, r * 1.45);
        fillInk(cr, rgb(0xFFFFFF), r * 0.35);
        ellipse(cr, x, y + r * 0.2, r * 0.35, r * 0.45);
        setColor(cr, kInk);
        cairo_fill(cr);
        break;
    case Face::Focused:
        ellipse(cr, x, y + r * 0.2, r * 0.8, r * 1.05);
        setColor(cr, kInk);
        cairo_fill(cr);
        // The brow drops by half of r towards the nose on either eye: the left one runs from 1.3r
        // above the centre at its outer end to 0.8r, the right one from 1.8r to 1.3r.
        stroke(cr, {{x - r * 1.1, y - r * 1.3}, {x + r * 1.1, y - r * (left ? 0.8 : 1.8)}}, r * 0.45, kInk);
        break;
    case Face::Normal:
        ellipse(cr, x, y, r * 0.8, r * 1.2);
        setColor(cr, kInk);
        cairo_fill(cr);
        ellipse(cr, x - r * 0.25, y - r * 0.45, r * 0.3, r * 0.3);
        setColor(cr, rgb(0xFFFFFF));
        cairo_fill(cr);
        break;
    }
}

// A mouth centred at (x, y), w wide.
void mouthShape(cairo_t* cr, double x, double y, double w, double open, Face face) {
    // Distressed faces have their own pair of mouths and never reach the smile or the singing
    // mouth below. Above 0.2 the mouth is an oval, otherwise a wavy line, so a pose that switches
    // between 0.1 and 0.35 makes the mouth quiver open and shut.
    if (face == Face::Hurt || face == Face::Scared || face == Face::Dead) {
        if (open > 0.2) {
            ellipse(cr, x, y + w * 0.1, w * 0.32, w * 0.22 * (0.6 + open));
            fillInk(cr, rgb(0x6B1F36), 3.5);
        } else {
            // Seven points a sixth of the width apart, alternately below and above the centre
            // line.
            std::vector<Pt> wave;
            for (int i = 0; i <= 6; ++i)
                wave.push_back({x - w / 2 + w * i / 6, y + ((i % 2) ? -w * 0.07 : w * 0.07)});
            stroke(cr, wave, w * 0.12, kInk);
        }
        return;
    }
    if (open < 0.08) {
        cairo_save(cr);
        // cairo_save does not cover the current path, and cairo_arc draws a line from an existing
        // current point to its start, so leftovers must be cleared first.
        cairo_new_path(cr);
        // With y pointing down, the angles from 0.28 to 0.72 of a half turn cover the bottom of
        // the circle, which makes a smile. Its lowest point is 0.15w below y.
        cairo_arc(cr, x, y - w * 0.45, w * 0.6, M_PI * 0.28, M_PI * 0.72);
        setColor(cr, kInk);
        cairo_set_line_width(cr, w * 0.13);
        cairo_stroke(cr);
        cairo_restore(cr);
        return;
    }
    // Even a barely open mouth keeps some height. For the player's width of 26.88, an opening of
    // 0.85 gives h of about 17.4; the curve itself reaches 0.7h below y, because its control
    // points lie at h.
    const double h = w * (0.18 + 0.55 * open);
    cairo_save(cr);
    cairo_new_path(cr);
    // A "D" turned down: flat top, round bottom; wider for a shout.
    cairo_move_to(cr, x - w / 2, y - h * 0.2);
    cairo_curve_to(cr, x - w / 2, y + h, x + w / 2, y + h, x + w / 2, y - h * 0.2);
    cairo_close_path(cr);
    fillInk(cr, rgb(0x6B1F36), 3.5);
    // The same outline is traced again as a clip for the tongue, whose ellipse reaches below the
    // mouth; just the part between about 0.35h and the lower lip stays visible. The closing
    // cairo_restore lifts the clip, without which later shapes would be cut to the mouth.
    cairo_move_to(cr, x - w / 2, y - h * 0.2);
    cairo_curve_to(cr, x - w / 2, y + h, x + w / 2, y + h, x + w / 2, y - h * 0.2);
    cairo_close_path(cr);
    cairo_clip(cr);
    ellipse(cr, x, y + h * 0.8, w * 0.32, h * 0.45);
    setColor(cr, rgb(0xFF7A8A));
    cairo_fill(cr);
    cairo_restore(cr);
}

void blush(cairo_t* cr, double x, double y, double r) {
    ellipse(cr, x, y, r, r * 0.55);
    // Translucent and without an ink outline, so it has to be painted after the skin it tints.
    setColor(cr, withAlpha(rgb(0xFF6F91), 0.45));
    cairo_fill(cr);
}

// The stars circle on a flat ellipse above the head, a third of a turn apart, and twelve phases
// make one full turn. After four phases each star stands where its neighbour stood, so the picture
// repeats and a loop of twelve frames closes without a jump.
void dizzyStars(cairo_t* cr, Pt head, double r, int phase) {
    for (int k = 0; k < 3; ++k) {
        const double a = (phase / 12.0 + k / 3.0) * 2 * M_PI;
        star(cr, head.x + std::cos(a) * r * 1.3, head.y - r * 1.25 + std::sin(a) * r * 0.35, r * 0.22,
             r * 0.1, a);
        fillInk(cr, rgb(0xFFE14D), 3);
    }
}

void windStreaks(cairo_t* cr, double x0, double y0, double w, double h, double phase) {
    for (int k = 0; k < 5; ++k) {
        const double y = y0 + h * (0.15 + 0.17 * k);
        // The wrap at 0.7w plus the streak's length of 0.28w keeps each streak inside the given
        // width. The k term staggers the rows. A phase step of a quarter moves a streak by 0.15w,
        // or 60 units for a width of 400.
        const double x = x0 + std::fmod(phase * w * 0.6 + k * w * 0.37, w * 0.7);
        stroke(cr, {{x, y}, {x + w * 0.28, y - 4}}, 4, withAlpha(rgb(0xFFFFFF), 0.8));
    }
}

// Hats sit on the crown of a head of radius r centred at (cx, cy); a clown nose in the middle.
void headwear(cairo_t* cr, double cx, double cy, double r, const Look& L) {
    const Color c = L.hatColor;
    switch (L.hat) {
    case Hat::None:
        break;
    case Hat::Santa:
        polygon(cr, {{cx - r * 0.95, cy - r * 0.55},
                     {cx + r * 0.95, cy - r * 0.55},
                     {cx + r * 1.35, cy - r * 1.25},
                     {cx + r * 0.3, cy - r * 1.6}});
        fillInk(cr, c, 5);
        ellipse(cr, cx + r * 1.38, cy - r * 1.22, r * 0.2, r * 0.2);
        fillInk(cr, rgb(0xFFFFFF), 4);
        // The white band is painted last, over the lower edge of the cap.
        roundRect(cr, cx - r * 1.05, cy - r * 0.68, r * 2.1, r * 0.3, r * 0.15);
        fillInk(cr, rgb(0xFFFFFF), 4.5);
        break;
    case Hat::Horns:
        for (double side : {-1.0, 1.0}) {
            polygon(cr, {{cx + side * r * 0.45, cy - r * 0.7},
                         {cx + side * r * 0.95, cy - r * 1.55},
                         {cx + side * r * 0.8, cy - r * 0.55}});
            fillInk(cr, c, 4.5);
        }
        break;
    case Hat::Jester:
        // The three points share one base and are painted from left to right, so each overlaps the
        // one before. The middle one is taller and lighter, which keeps it readable between the
        // others.
        for (double side : {-1.0, 0.0, 1.0}) {
            const double tipX = cx + side * r * 1.25, tipY = cy - r * (side == 0 ? 1.75 : 1.2);
            polygon(cr, {{cx - r * 0.75, cy - r * 0.6}, {cx + r * 0.75, cy - r * 0.6}, {tipX, tipY}});
            fillInk(cr, side == 0 ? lighten(c, 0.3) : c, 4.5);
            ellipse(cr, tipX, tipY, r * 0.14, r * 0.14);
            fillInk(cr, rgb(0xFFE14D), 3.5);
        }
        break;
    case Hat::Beanie:
        blob(cr, {{cx - r * 0.95, cy - r * 0.45},
                  {cx - r * 0.7, cy - r * 1.1},
                  {cx, cy - r * 1.3},
                  {cx + r * 0.7, cy - r * 1.1},
                  {cx + r * 0.95, cy - r * 0.45}});
        fillInk(cr, c, 5);
        roundRect(cr, cx - r, cy - r * 0.62, r * 2, r * 0.28, r * 0.12);
        fillInk(cr, darken(c, 0.25), 4.5);
        break;
    }
    // Independent of the hat: a look with Hat::None can still have a nose. It is placed from the
    // same centre as the hat, so a caller that raises the hat raises the nose with it.
    if (L.nose) {
        ellipse(cr, cx, cy + r * 0.22, r * 0.16, r * 0.16);
        fillInk(cr, rgb(0xFF3344), 3.5);
    }
}

// ---- the player ----------------------------------------------------------------------------
const Body kPlayer{96, 92, 64, 22, 38, 44, 40, 25, 28, 27, -1};

void playerHair(cairo_t* cr, double cx, double cy, double r, double swing, const Look& L) {
    // Spiky crest sweeping back (screen right), with the back spikes trailing the swing.
    std::vector<Pt> pts;
    // Outline points in head radii from the centre of the hair, negative y being up. Their order
    // is the order of the outline, so a new spike must go between its neighbours.
    const double base[][2] = {{-0.95, 0.05}, {-1.05, -0.55}, {-0.7, -0.6},  {-0.75, -1.15}, {-0.25, -0.95},
                              {0.05, -1.45}, {0.35, -1.0},   {0.85, -1.25}, {0.9, -0.7},    {1.45, -0.65},
                              {1.05, -0.2},  {1.3, 0.15},    {0.95, 0.3},   {0.6, -0.1},    {-0.4, -0.35}};
    for (auto& b : base) {
        // Points above the centre move sideways in proportion to their height, and those at or
        // below it stay put, so the hair stays rooted. The tallest spike (-1.45) with a swing of
        // 0.6 moves by 0.157 radii, about 10 units on the player's head.
        const double lag = std::max(0.0, -b[1]) * swing * 0.18;
        pts.push_back({cx + (b[0] + lag) * r, cy + b[1] * r * 0.82});
    }
    polygon(cr, pts);
    cairo_save(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    fillInk(cr, L.hair, 5);
    cairo_restore(cr);
    stroke(cr, {{cx - 0.5 * r, cy - 0.72 * r}, {cx + 0.1 * r, cy - 0.95 * r}, {cx + 0.7 * r, cy - 0.78 * r}},
           r * 0.1, L.hairDark);
}

// Paints from back to front: ear, skull, hair, then the features. The ear must come first so that
// the skull hides its inner half.
void playerHeadAt(cairo_t* cr, double cx, double cy, double r, Face face, double mouth, double hair,
                  const Look& L) {
    // Ear on the far side, head, then the face turned to the left.
    ellipse(cr, cx + r * 0.78, cy + r * 0.1, r * 0.2, r * 0.26);
    fillInk(cr, L.skin, 4.5);
    ellipse(cr, cx, cy, r, r * 0.94);
    fillInk(cr, L.skin, 5);
    playerHair(cr, cx, cy - r * 0.1, r, hair, L);
    // The turn to the left comes from shifting the features, not the skull: the eyes land at 0.56
    // and 0.04 radii left of the centre, while the outline of the head stays where it is.
    const double fx = cx - r * 0.26;
    eye(cr, fx - r * 0.3, cy + r * 0.02, r * 0.13, face, true);
    eye(cr, fx + r * 0.22, cy + r * 0.02, r * 0.13, face, false);
    if (face == Face::Normal || face == Face::Happy) blush(cr, fx + r * 0.45, cy + r * 0.32, r * 0.14);
    mouthShape(cr, fx - r * 0.02, cy + r * 0.42, r * 0.42, mouth, face);
    if (face == Face::Hurt || face == Face::Scared) { // a sweat drop
        cairo_move_to(cr, cx + r * 0.62, cy - r * 0.55);
        cairo_curve_to(cr, cx + r * 0.45, cy - r * 0.3, cx + r * 0.55, cy - r * 0.18, cx + r * 0.66,
                       cy - r * 0.18);
        cairo_curve_to(cr, cx + r * 0.78, cy - r * 0.18, cx + r * 0.82, cy - r * 0.3, cx + r * 0.62,
                       cy - r * 0.55);
        fillInk(cr, rgb(0x9BE3FF), 3);
    }
}

// ---- the dancer ----------------------------------------------------------------------------
const Body kDancer{118, 96, 58, 18, 32, 48, 44, 21, 26, 24, 0};

// The swing moves just the four lower points, so the hair swings from a fixed crown. At r = 58 a
// swing of 0.9 carries the ends about 18 units sideways.
void dancerHairBack(cairo_t* cr, double cx, double cy, double r, double swing, const Look& L) {
    const double s = swing * r * 0.35;
    blob(cr, {{cx - r * 1.12, cy - r * 0.1},
              {cx - r * 0.9, cy - r * 1.0},
              {cx, cy - r * 1.2},
              {cx + r * 0.9, cy - r * 1.0},
              {cx + r * 1.12, cy - r * 0.1},
              {cx + r * 1.15 + s, cy + r * 0.75},
              {cx + r * 0.6 + s, cy + r * 0.95},
              {cx - r * 0.6 + s, cy + r * 0.95},
              {cx - r * 1.15 + s, cy + r * 0.75}});
    fillInk(cr, L.hair, 5);
}

// The back hair is painted before the face and the fringe after it, which puts the face between
// the two layers. The eyes come after the fringe, so a low lock never hides them.
void dancerHeadAt(cairo_t* cr, double cx, double cy, double r, Face face, double mouth, double hair,
                  const Look& L) {
    dancerHairBack(cr, cx, cy, r, hair, L);
    ellipse(cr, cx, cy + r * 0.05, r * 0.86, r * 0.9);
    fillInk(cr, L.skin, 5);
    // Fringe: a row of rounded locks across the forehead.
    const double s = hair * r * 0.12;
    // The fringe moves about a third as far as the back hair for the same swing, and just its
    // lower lock points do; its upper edge stays on the skull.
    blob(cr, {{cx - r * 0.95, cy - r * 0.05},
              {cx - r * 0.8, cy - r * 0.85},
              {cx, cy - r * 1.02},
              {cx + r * 0.8, cy - r * 0.85},
              {cx + r * 0.95, cy - r * 0.05},
              {cx + r * 0.55 + s, cy - r * 0.35},
              {cx + r * 0.15 + s, cy - r * 0.2},
              {cx - r * 0.25 + s, cy - r * 0.38},
              {cx - r * 0.6 + s, cy - r * 0.22}});
    fillInk(cr, L.hair, 5);
    stroke(cr, {{cx - r * 0.5, cy - r * 0.72}, {cx + r * 0.2, cy - r * 0.86}}, r * 0.09,
           lighten(L.hair, 0.35));
    star(cr, cx + r * 0.72, cy - r * 0.62, r * 0.24, r * 0.11, 0.2);
    fillInk(cr, L.hairDark, 3.5);
    eye(cr, cx - r * 0.32, cy + r * 0.12, r * 0.13, face, true);
    eye(cr, cx + r * 0.32, cy + r * 0.12, r * 0.13, face, false);
    if (face == Face::Normal || face == Face::Happy) {
        blush(cr, cx - r * 0.55, cy + r * 0.42, r * 0.14);
        blush(cr, cx + r * 0.55, cy + r * 0.42, r * 0.14);
    }
    mouthShape(cr, cx, cy + r * 0.5, r * 0.38, mouth, face);
    // Tears are painted after the blush and mouth steps, just below each eye.
    if (face == Face::Hurt) { // tears
        for (double side : {-1.0, 1.0}) {
            ellipse(cr, cx + side * r * 0.34, cy + r * 0.42, r * 0.07, r * 0.13);
            fillInk(cr, rgb(0x9BE3FF), 2.5);
        }
    }
}

// (fx, fy) is the centre of the top surface, where the feet stand. The base reaches 1.7h below it,
// 57.8 units at scale 1, so a canvas needs that much room under the foot point. The base comes
// first because the top ellipse covers its upper edge.
void platform(cairo_t* cr, double fx, double fy, double scale) {
    const double w = 150 * scale, h = 34 * scale;
    roundRect(cr, fx - w, fy, w * 2, h * 1.7, h * 0.5);
    fillInk(cr, rgb(0x3A3360), 5);
    ellipse(cr, fx, fy, w, h);
    fillInk(cr, rgb(0x5C5494), 5);
    ellipse(cr, fx, fy - 2, w * 0.78, h * 0.66);
    setColor(cr, rgb(0x7D74C2));
    cairo_fill(cr);
    for (int k = 0; k < 7; ++k) { // small lights along the rim
        // Seven lights spread over 1.6 half-widths: at scale 1 they run from -120 to 120 in steps
        // of 40.
        const double x = fx - w * 0.8 + w * 1.6 * k / 6;
        ellipse(cr, x, fy + h * 1.05, 6 * scale, 6 * scale);
        fillInk(cr, k % 2 ? rgb(0xFFE14D) : rgb(0x6EE7FF), 2.5);
    }
}

// ---- the rival ------------------------------------------------------------------------------
const Body kRival{150, 140, 54, 26, 58, 64, 58, 28, 32, 26, 1};
// Not part of Look, so the lenses keep this colour whatever look is passed.
const Color kRLens = rgb(0xBDE7FF);

// Turned to the right by the same means as the player's head: the features are centred 0.24r to
// the right and the ear stays on the left. There is no hair swing here; drawRival uses the pose's
// hair value for the scarf.
void rivalHeadAt(cairo_t* cr, double cx, double cy, double r, Face face, double mouth, const Look& L) {
    ellipse(cr, cx - r * 0.78, cy + r * 0.12, r * 0.2, r * 0.28); // far ear
    fillInk(cr, L.skin, 4.5);
    ellipse(cr, cx, cy - r * 1.05, r * 0.24, r * 0.2); // top knot
    fillInk(cr, L.hair, 4.5);
    blob(cr, {{cx - r * 0.88, cy + r * 0.1},
              {cx - r * 0.7, cy - r * 0.8},
              {cx, cy - r * 0.98},
              {cx + r * 0.75, cy - r * 0.78},
              {cx + r * 0.95, cy + r * 0.05},
              {cx + r * 0.8, cy + r * 0.75},
              {cx, cy + r * 1.0},
              {cx - r * 0.7, cy + r * 0.75}});
    fillInk(cr, L.skin, 5);
    const double fx = cx + r * 0.24;
    // Brows, glasses, mustache, mouth.
    const double browTilt = face == Face::Focused ? 0.35 : (face == Face::Hurt ? -0.3 : 0.1);
    for (double side : {-1.0, 1.0}) {
        const double ex = fx + side * r * 0.34;
        stroke(cr,
               {{ex - r * 0.2, cy - r * 0.36 - side * browTilt * r * 0.2},
                {ex + r * 0.2, cy - r * 0.36 + side * browTilt * r * 0.2}},
               r * 0.12, kInk);
        ellipse(cr, ex, cy - r * 0.02, r * 0.24, r * 0.24);
        // The lens is nearly opaque, so the eye has to be painted after it.
        fillInk(cr, withAlpha(kRLens, 0.9), 4.5);
        eye(cr, ex, cy - r * 0.02, r * 0.09, face, side < 0);
    }
    // The bridge exactly fills the gap between the lenses: each is centred 0.34r from the middle
    // with a radius of 0.24r, leaving 0.1r on either side.
    stroke(cr, {{fx - r * 0.1, cy - r * 0.02}, {fx + r * 0.1, cy - r * 0.02}}, 4, kInk);
    // The mouth goes before the mustache, which then hangs over its upper edge.
    mouthShape(cr, fx, cy + r * 0.55, r * 0.4, mouth, face);
    blob(cr, {{fx - r * 0.5, cy + r * 0.4},
              {fx - r * 0.2, cy + r * 0.22},
              {fx, cy + r * 0.3},
              {fx + r * 0.2, cy + r * 0.22},
              {fx + r * 0.5, cy + r * 0.4},
              {fx + r * 0.25, cy + r * 0.42},
              {fx, cy + r * 0.38},
              {fx - r * 0.25, cy + r * 0.42}});
    fillInk(cr, L.hair, 4);
}

} // namespace

// ---- whole characters ------------------------------------------------------------------------
void drawPlayer(cairo_t* cr, double fx, double fy, double scale, const Pose& p, const Look& L) {
    // From here on the foot point is the origin and one unit is one skeleton unit, so scale also
    // applies to the widths passed for lines and outlines.
    cairo_save(cr);
    cairo_translate(cr, fx, fy);
    cairo_scale(cr, scale, scale);
    const Body& b = kPlayer;
    const Joints j = skeleton(b, p);
    // The order of painting is the depth of the figure: far arm, far leg, near leg, jacket, head,
    // near arm. Moving a call changes what covers what. The far limbs are also darkened to set
    // them apart from the near ones.
    arm(cr, j.shoulderR, j.elbowR, j.handR, b.armW, darken(L.top, 0.12), L.skin); // far arm
    leg(cr, j.hipR, j.kneeR, j.footR, b.legW, darken(L.bottom, 0.1));
    shoe(cr, j.footR, -1, 36, L.shoe, L.sole);
    leg(cr, j.hipL, j.kneeL, j.footL, b.legW, L.bottom);
    shoe(cr, j.footL, -1, 36, L.shoe, L.sole);
    // Jacket: a rounded trapezoid with a hood collar, a zip and a pocket stripe.
    blob(cr, {local(j, -b.hipW - 14, 4), local(j, b.hipW + 14, 4), local(j, b.shoulderW + 8, b.torso * 0.78),
              local(j, b.shoulderW - 6, b.torso * 1.02), local(j, -b.shoulderW + 6, b.torso * 1.02),
              local(j, -b.shoulderW - 8, b.torso * 0.78)});
    fillInk(cr, L.top, 5);
    stroke(cr, {local(j, -4, 8), local(j, -2, b.torso * 0.9)}, 4, L.topLight);
    stroke(cr, {local(j, -b.hipW - 8, 16), local(j, b.hipW + 8, 16)}, 7, darken(L.top, 0.2));
    blob(cr, {local(j, -b.shoulderW + 2, b.torso * 0.98), local(j, 0, b.torso * 0.86),
              local(j, b.shoulderW - 2, b.torso * 0.98), local(j, b.shoulderW * 0.6, b.torso * 1.12),
              local(j, -b.shoulderW * 0.6, b.torso * 1.12)});
    fillInk(cr, L.topLight, 4.5);
    playerHeadAt(cr, j.head.x, j.head.y, b.headR, p.face, p.mouth, p.hair, L);
    headwear(cr, j.head.x, j.head.y - b.headR * 0.15, b.headR, L);
    arm(cr, j.shoulderL, j.elbowL, j.handL, b.armW, L.top, L.skin); // near arm
    // 0 is a valid phase, so a negative value is what turns the stars off. p.wind has no effect on
    // the player.
    if (p.stars >= 0) dizzyStars(cr, j.head, b.headR, p.stars);
    cairo_restore(cr);
}

void drawDancer(cairo_t* cr, double fx, double fy, double scale, const Pose& p, bool withPlatform,
                const Look& L) {
    cairo_save(cr);
    cairo_translate(cr, fx, fy);
    cairo_scale(cr, scale, scale);
    // Painted first and at the origin rather than at a joint, so the platform stays still while
    // the pose sways or jumps above it.
    if (withPlatform) platform(cr, 0, 0, 1);
    const Body& b = kDancer;
    const Joints j = skeleton(b, p);
    leg(cr, j.hipL, j.kneeL, j.footL, b.legW, L.bottom);
    leg(cr, j.hipR, j.kneeR, j.footR, b.legW, L.bottom);
    shoe(cr, j.footL, -0.4, 34, L.shoe, L.sole);
    shoe(cr, j.footR, 0.4, 34, L.shoe, L.sole);
    // Skirt flares with the swing; top over it.
    const double flare = 10 + std::abs(p.hair) * 6;
    // The flare widens the hem on both sides, while the p.hair * 8 term pushes both corners the
    // same way. With hair at 0.9 the flare is 15.4 and the corners lie at about -56 and 71 across.
    blob(cr, {local(j, -b.hipW - 8, b.torso * 0.42), local(j, b.hipW + 8, b.torso * 0.42),
              local(j, b.hipW + 30 + flare + p.hair * 8, -18), local(j, 0, -26),
              local(j, -b.hipW - 30 - flare + p.hair * 8, -18)});
    fillInk(cr, L.accent, 5);
    // The top starts at 0.36 of the torso, below the skirt's upper edge at 0.42, so the two
    // overlap and no gap shows at the waist.
    blob(cr, {local(j, -b.hipW - 4, b.torso * 0.36), local(j, b.hipW + 4, b.torso * 0.36),
              local(j, b.shoulderW + 6, b.torso * 0.86), local(j, b.shoulderW - 4, b.torso * 1.02),
              local(j, -b.shoulderW + 4, b.torso * 1.02), local(j, -b.shoulderW - 6, b.torso * 0.86)});
    fillInk(cr, L.top, 5);
    star(cr, local(j, 0, b.torso * 0.66).x, local(j, 0, b.torso * 0.66).y, 13, 6, p.lean);
    fillInk(cr, L.topLight, 3);
    arm(cr, j.shoulderL, j.elbowL, j.handL, b.armW, L.top, L.skin);
    arm(cr, j.shoulderR, j.elbowR, j.handR, b.armW, L.top, L.skin);
    // The head follows both arms, so a raised hand passes behind the hair.
    dancerHeadAt(cr, j.head.x, j.head.y, b.headR, p.face, p.mouth, p.hair, L);
    headwear(cr, j.head.x, j.head.y - b.headR * 0.1, b.headR, L);
    if (p.stars >= 0) dizzyStars(cr, j.head, b.headR, p.stars);
    // The streaks keep a fixed band of 400 units around the foot point but follow the height of
    // the head. A negative value turns them off.
    if (p.wind >= 0) windStreaks(cr, -200, j.head.y - 80, 400, 260, p.wind);
    cairo_restore(cr);
}

void drawRival(cairo_t* cr, double fx, double fy, double scale, const Pose& p, const Look& L) {
    cairo_save(cr);
    cairo_translate(cr, fx, fy);
    cairo_scale(cr, scale, scale);
    const Body& b = kRival;
    const Joints j = skeleton(b, p);
    // Facing right, this figure has its left limbs on the far side, the reverse of the player, so
    // the left arm and leg come first. p.stars and p.wind are not used for the rival.
    arm(cr, j.shoulderL, j.elbowL, j.handL, b.armW, darken(L.top, 0.15), L.skin); // far arm
    leg(cr, j.hipL, j.kneeL, j.footL, b.legW, darken(L.bottom, 0.1));
    shoe(cr, j.footL, 1, 40, L.shoe, L.sole);
    leg(cr, j.hipR, j.kneeR, j.footR, b.legW, L.bottom);
    shoe(cr, j.footR, 1, 40, L.shoe, L.sole);
    // Long coat reaching the knees, open at the front; scarf over the shoulders.
    blob(cr, {local(j, -b.hipW - 30, -62), local(j, b.hipW + 34, -62),
              local(j, b.shoulderW + 6, b.torso * 0.8), local(j, b.shoulderW - 10, b.torso * 1.02),
              local(j, -b.shoulderW + 10, b.torso * 1.02), local(j, -b.shoulderW - 6, b.torso * 0.8)});
    fillInk(cr, L.top, 5);
    stroke(cr, {local(j, 10, -58), local(j, 14, b.torso * 0.9)}, 5, kInk);
    for (int k = 0; k < 3; ++k) {
        const Pt bt = local(j, 2, b.torso * (0.2 + 0.22 * k));
        ellipse(cr, bt.x, bt.y, 5, 5);
        fillInk(cr, L.topLight, 2.5);
    }
    blob(cr, {local(j, -b.shoulderW + 2, b.torso * 0.98), local(j, 0, b.torso * 0.9),
              local(j, b.shoulderW - 2, b.torso * 0.98), local(j, b.shoulderW * 0.5, b.torso * 1.1),
              local(j, -b.shoulderW * 0.5, b.torso * 1.1)});
    fillInk(cr, L.accent, 4.5);
    // The loose end of the scarf hangs from a fixed upper point, and its lower point swings by ten
    // units per unit of p.hair.
    limb(cr,
         {local(j, b.shoulderW * 0.35, b.torso * 0.95),
          local(j, b.shoulderW * 0.5 + p.hair * 10, b.torso * 0.55)},
         16, L.accent, 4.5);
    rivalHeadAt(cr, j.head.x, j.head.y, b.headR, p.face, p.mouth, L);
    headwear(cr, j.head.x, j.head.y, b.headR, L);
    arm(cr, j.shoulderR, j.elbowR, j.handR, b.armW, L.top, L.skin); // near arm
    cairo_restore(cr);
}

void drawPlayerHead(cairo_t* cr, double cx, double cy, double scale, Face face, double mouth,
                    const Look& look) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    // The origin here is the centre of the head, not the feet. The hair is drawn without swing,
    // and no headwear is added even if the look has some.
    playerHeadAt(cr, 0, 0, kPlayer.headR, face, mouth, 0, look);
    cairo_restore(cr);
}

void drawDancerHead(cairo_t* cr, double cx, double cy, double scale, Face face, double mouth) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    // Always the standard dancer colours: unlike the player's head, this one takes no look from
    // the caller.
    dancerHeadAt(cr, 0, 0, kDancer.headR, face, mouth, 0, dancerLook());
    cairo_restore(cr);
}

void drawRivalHead(cairo_t* cr, double cx, double cy, double scale, Face face, double mouth) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    rivalHeadAt(cr, 0, 0, kRival.headR, face, mouth, rivalLook());
    cairo_restore(cr);
}

// Works on the finished frame, after drawing. The flash comes second so that its white is not
// tinted by the desaturation. The colour amount follows the desaturation: 0.6 gives 0.27. At 0 a
// step is skipped and the pixels stay as drawn.
void applyPoseFilter(cairo_surface_t* s, const Pose& p) {
    if (p.desat > 0) desaturate(s, p.desat, rgb(0x8E7CFF), p.desat * 0.45);
    if (p.flash > 0) wash(s, rgb(0xFFFFFF), p.flash);
}

// ---- looks ------------------------------------------------------------------------------------
Look playerLook() {
    // The colours are matched to the fields of Look by position, so reordering that struct would
    // silently recolour the looks written this way. Fields beyond the listed ones keep their
    // defaults.
    return {rgb(0xF7D2AE), rgb(0xFF8A3D), rgb(0xE0662A), rgb(0x27B5A4), rgb(0x63D8C9),
            rgb(0x2E3F7A), rgb(0xFFFFFF), rgb(0xA6E22E), rgb(0xFFFFFF)};
}
Look dancerLook() {
    return {rgb(0xE3AD86), rgb(0xB79CFF), rgb(0xFFD84A), rgb(0x7FE3C4), rgb(0xB5F2DE),
            rgb(0x40356E), rgb(0x3B2F5C), rgb(0x1E1838), rgb(0xE8488A)};
}
Look leadLook() {
    // Starts as a copy of the player's look, so whatever is not replaced below follows later
    // changes to playerLook. The voca and mad looks build on this one or on the player's in the
    // same way.
    Look l = playerLook();
    l.skin = rgb(0xF2C29B), l.hair = rgb(0x5CE6B0), l.hairDark = rgb(0x2FAE86), l.top = rgb(0x7B5CF2);
    l.topLight = rgb(0xB3A1FF), l.bottom = rgb(0x2B2250), l.shoe = rgb(0xFFD84A), l.sole = rgb(0x7B5CF2);
    return l;
}
Look vocaPlayerLook() {
    Look l = playerLook();
    l.top = rgb(0x2B2430), l.topLight = rgb(0xB8283F), l.bottom = rgb(0x17131C), l.sole = rgb(0xB8283F);
    return l;
}
Look vocaLeadLook() {
    Look l = leadLook();
    l.top = rgb(0x1E1A24), l.topLight = rgb(0xB8283F);
    return l;
}
Look leadMadLook() {
    Look l = leadLook();
    l.hair = rgb(0xFF5A5F), l.hairDark = rgb(0xB3202B), l.top = rgb(0x3B2A6E), l.topLight = rgb(0xFF5A5F);
    return l;
}
Look rivalLook() {
    return {rgb(0xD9A877), rgb(0xC9C9D6), rgb(0xC9C9D6), rgb(0x3E4C7A), rgb(0x5A6BA3),
            rgb(0x2A2A3A), rgb(0x6B4330), rgb(0x2A1C14), rgb(0xE8B23A)};
}

// ---- shared poses ------------------------------------------------------------------------
Pose playerIdle(double t) {
    // t is the position within one loop, from 0 up to but not including 1. Callers pass i / n, so
    // the last frame leads back into the first without showing the same pose twice.
    Pose p;
    const double bob = (1 - std::cos(2 * M_PI * t)) / 2; // 0 at the beat, 1 halfway
    // The body is lowest on the beat and rises to its full height halfway: in a 14-frame loop y is
    // 7 at frame 0 and 0 at frame 7, while squash grows from 0.97 to 1.01.
    p.y = 7 * (1 - bob);
    p.squash = 0.97 + 0.04 * bob;
    p.head = -0.04 + 0.05 * std::sin(2 * M_PI * t);
    p.headLift = 3 * (1 - bob);
    p.armL = -0.3 - 0.12 * bob;
    p.armR = 0.3 + 0.12 * bob;
    // The offset of 0.8 makes the hair trail the head by about an eighth of the loop, nearly two
    // frames out of fourteen.
    p.hair = 0.6 * std::sin(2 * M_PI * t - 0.8);
    return p;
}

Pose dancerDance(int frame) {
    Pose p;
    // Frames 0..14 sway to the left, 15..29 to the right, 30 is the rest pose both start from.
    const double side = frame < 15 ? -1 : 1;
    // Dividing by 14 lets each half run through both ends: its first frame has t = 0 and its last
    // t = 1. The sway is 0 at either end, so the halves join with the body centred.
    const double t = frame == 30 ? 0 : (frame % 15) / 14.0;
    const double sway = std::sin(M_PI * t);
    // She starts each half crouched and rises quickly: 10 at t = 0, 2.5 at t = 0.5 and 0 at the
    // end.
    p.y = 10 * (1 - t) * (1 - t);
    p.x = 18 * side * sway;
    p.lean = 0.12 * side * sway;
    p.head = 0.14 * side * sway;
    // The hair goes against the sway and starts later, once t passes 0.18. It peaks near t = 0.68
    // and is still out by about 0.48 when the half ends.
    p.hair = -side * std::sin(M_PI * std::max(0.0, t - 0.18)) * 0.9;
    // The arm on the side she sways to rises and waves; the other sets on the hip.
    const double up = 0.4 + 1.9 * sway;
    if (side < 0) {
        p.armL = -up;
        p.elbowL = -0.6 * sway;
        p.armR = 1.2; // hand on the hip, elbow out
        p.elbowR = -2.1;
    } else {
        p.armR = up;
        p.elbowR = 0.6 * sway;
        p.armL = -1.2;
        p.elbowL = 2.1;
    }
    // Frame 30 counts as the right-hand side above and has just been given a hand on the hip, so
    // both arms must be overwritten here, after that branch.
    if (frame == 30) {
        p.armL = -0.35;
        p.elbowL = -0.2;
        p.armR = 0.35;
        p.elbowR = 0.2;
    }
    // The sway exceeds 0.6 on the fourth to twelfth frames of each half, so she smiles with closed
    // eyes through the swing and opens them around each beat.
    p.face = sway > 0.6 ? Face::Happy : Face::Normal;
    p.mouth = 0.2 * sway;
    return p;
}

// The same loop convention as playerIdle: t = 1 would repeat t = 0. The legs, torso and near arm
// move together, lowest and furthest out on the beat, while p.hair moves the scarf's end.
Pose rivalIdle(double t) {
    Pose p;
    const double bob = (1 - std::cos(2 * M_PI * t)) / 2;
    p.y = 8 * (1 - bob);
    p.squash = 0.98 + 0.03 * bob;
    p.head = 0.05 * std::sin(2 * M_PI * t);
    p.armR = 0.2 + 0.35 * (1 - bob); // a finger-snap swing of the near arm
    p.elbowR = 1.2 + 0.3 * (1 - bob);
    p.armL = -0.25;
    p.elbowL = -0.15;
    p.face = Face::Focused;
    p.hair = 0.5 * std::sin(2 * M_PI * t);
    return p;
}

} // namespace assetgen::art
