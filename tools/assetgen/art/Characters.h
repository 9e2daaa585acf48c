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
// The player and the lead in the black and crimson of the song "Voca": the outfits change, the
// heads (as their health icons show them) do not.
Look vocaPlayerLook();
Look vocaLeadLook();
// The lead in his red-haired mood ("rilo-mad").
Look leadMadLook();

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

// Where the singers' frames put them. The play screen turns its camera to a singer's frame
// middle (less 100 up and 150 right of the opponent's in his sections, 100 up and left of the
// player's in his), and as it opens to the opponent's frame middle as he was created at
// (100, 100), before any stage moves him; its zoom is 0.8. It stands the player's frame top at
// y 450 on the expo and concert stages but at 110 on the plain and endless stages, the opponent
// at 100 (the dancer who sings on the plain stage at 222). So each frame's height decides where
// the camera looks, and where the figure stands in it (with the offsets' lift) decides where
// the singer shows. The receptor row and the health bar with its icons take the screen's top
// and bottom, in either order as the notes scroll: only screen y 170 to 545 is clear in both
// directions, and a singer's poses take about 282 of it. Each singer stands whole in that band
// in the opening view and in either singer's sections, with both scroll directions, on every
// stage: the three camera heights a stage sees keep within about 115 of each other, the middle
// one near the singers' tops plus 180.
struct FigureFrame {
    int width, height;
    double footX, footY; // the point between the feet, on the frame's canvas
};
// The player ("bf" and "bf-voca"). His camera stands 50 below the lead's, halfway between the
// lead's opening view and the lead's sections. On the endless stage the camera takes its x from
// his frame middle's y, so the height also keeps him whole there.
constexpr FigureFrame kPlayerFrame{440, 600, 246, 546};
// The player's offsets lift his stage animations by this much (the death animations keep none,
// since the game over centres its camera on the frame): his feet then land on the opponent's
// line on the expo and concert stages, and on the riser on the plain and endless stages.
constexpr int kPlayerLift = 179;
// "Voca" stands the player 150 higher and follows him 175 lower than the others do, and follows
// the lead 135 lower: there both stand lower, the player's stage animations lowered by 26.
constexpr int kVocaPlayerLift = -26;
// The lead ("rilo", "rilo-mad"): a tall frame with the figure high in it puts his camera 129
// below his head in his sections and 229 below it as the play opens; its width keeps the player
// whole in that opening view. "rilo-voca" stands 55 lower in the same frame, for Voca's camera.
constexpr FigureFrame kLeadFrame{820, 1200, 409, 717};
constexpr FigureFrame kVocaLeadFrame{820, 1200, 409, 772};
// The dancer as the opponent of the plain stage ("gf"): the play opens on her frame middle as if
// she stood at (100, 100), her sections on it 22 lower; her figure fills the frame's height, and
// her offsets lift her dance by kDancerLift, so that she stands whole in the band in the three
// views with the player's camera between them. The width turns the opening view far enough
// right that the player stands whole in it.
constexpr FigureFrame kDancerFrame{780, 412, 360, 347};
constexpr int kDancerLift = 112;
// The unseen opponent of the endless stage: only its frame's height counts, which sets the
// camera of the opening and of the opponent's sections 50 above and below the player's.
constexpr FigureFrame kUnseenOpponentFrame{820, 520, 0, 0};
// The dancer versions that stand beside the expo and concert stages' speakers: low in a tall
// frame, so that they stand on the stage floor beside the singers, below the receptor row.
constexpr FigureFrame kSpeakerDancerFrame{460, 690, 230, 614};
// Writes the character's offsets file: each animation with no offset, but lifted by `lift`
// unless it is a death animation.
void writeOffsets(Pack& pack, const std::string& name, const std::vector<std::string>& animations,
                  int lift = 0);
Pose blend(const Pose& a, const Pose& b, double t); // field by field, t = 0 gives a
Pose playerIdle(double t);                          // t in 0..1 over one bob
Pose dancerDance(int frame);                        // frames 0..30 of the two-sided dance
Pose rivalIdle(double t);

} // namespace assetgen::art
