#pragma once
// The three singers as posable puppets. Each is drawn from a Pose around the point between its
// feet, so that every animation of one character keeps the feet in one place on one canvas.
//   player  ("bf")  short, round head, orange spiky hair, teal jacket; faces screen left
//   dancer  ("gf")  lavender bob, mint top, magenta skirt, on a lit round platform; faces front
//   rival   ("dad") tall, bald with a top knot, round glasses, slate coat, mustard scarf; faces right

#include "tools/assetgen/Pack.h"
#include "tools/assetgen/art/Draw.h"

#include <string>
#include <vector>

namespace assetgen::art {

enum class Face { Normal, Happy, Hurt, Dead, Scared, Focused };

// What a puppet wears and how it is coloured, so one puppet serves several characters.
// Slots by puppet: player (hair, hairDark streak, top jacket, bottom trousers), dancer (hair,
// hairDark clip, top, accent skirt, bottom legs), rival (hair top knot and mustache, top coat,
// accent scarf, bottom trousers).
enum class Hat { None, Santa, Horns, Jester, Beanie };
struct Look {
    Color skin, hair, hairDark, top, topLight, bottom, shoe, sole, accent;
    Hat hat = Hat::None;
    Color hatColor = rgb(0xE23B3B);
    bool nose = false; // a round red nose
};
Look playerLook();
Look dancerLook();
Look rivalLook();
// The free-play week's lead singer: a player puppet in mint hair and a violet jacket.
Look leadLook();
// The player and the lead in the black and crimson of the song "Voca".
Look vocaPlayerLook();
Look vocaLeadLook();

struct Pose {
    double x = 0, y = 0; // body shift; y > 0 crouches (feet stay down), y < 0 jumps
    double lean = 0;     // torso tilt around the hips, radians, + towards screen right
    double squash = 1;   // torso length factor
    double head = 0;     // extra head tilt, radians
    double headLift = 0; // head shift along y
    // Arm angles: 0 hangs down, +pi/2 points screen right, pi points up, -pi/2 screen left.
    double armL = -0.35, elbowL = -0.35, armR = 0.35, elbowR = 0.35;
    double spread = 1; // stance width factor
    double mouth = 0;  // 0 closed .. 1 wide open
    Face face = Face::Normal;
    double hair = 0;  // hair swing, -1 .. 1 (+ towards screen right)
    double desat = 0; // hurt look: colour drained and tinted violet
    double flash = 0; // white flash
    double fold = 0;  // death crumple 0 .. 1
    int stars = -1;   // dizzy stars over the head, phase 0..11, -1 none
    double wind = -1; // wind streaks phase, -1 none
};

void drawPlayer(cairo_t* cr, double fx, double fy, double scale, const Pose& p,
                const Look& look = playerLook());
void drawDancer(cairo_t* cr, double fx, double fy, double scale, const Pose& p, bool platform,
                const Look& look = dancerLook());
void drawRival(cairo_t* cr, double fx, double fy, double scale, const Pose& p,
               const Look& look = rivalLook());

// Heads alone, centred at (cx, cy), for the health icons.
void drawPlayerHead(cairo_t* cr, double cx, double cy, double scale, Face face, double mouth,
                    const Look& look = playerLook());
void drawDancerHead(cairo_t* cr, double cx, double cy, double scale, Face face, double mouth);
void drawRivalHead(cairo_t* cr, double cx, double cy, double scale, Face face, double mouth);

// The desaturation and flash of a pose, applied to a finished frame.
void applyPoseFilter(cairo_surface_t* s, const Pose& p);

// Poses shared by the game atlases and the menu art.
enum class SingDir { Left, Down, Up, Right }; // towards screen left, down, up, screen right
enum class Puppet { Player, Dancer, Rival };
Pose singPose(Puppet puppet, SingDir dir);

// The play screen puts the top of the player's frame at y 450 on most stages, and the frames
// stand the feet 416 below their top, past the stage's front edge and the bottom of the screen.
// The player's offsets lift every stage animation by this much, so the feet land on the floor
// a little in front of the opponent's; the death animations keep no offset, since the game
// over centres its camera on the frame.
constexpr int kPlayerLift = 260;
// Writes the character's offsets file: each animation with no offset, but lifted by `lift`
// unless it is a death animation.
void writeOffsets(Pack& pack, const std::string& name, const std::vector<std::string>& animations,
                  int lift = 0);
Pose blend(const Pose& a, const Pose& b, double t); // field by field, t = 0 gives a
Pose playerIdle(double t);                          // t in 0..1 over one bob
Pose dancerDance(int frame);                        // frames 0..30 of the two-sided dance
Pose rivalIdle(double t);

} // namespace assetgen::art
