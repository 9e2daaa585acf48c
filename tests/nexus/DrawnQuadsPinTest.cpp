// The quads a scene of sprites draws, frame by frame, against a recording kept in
// tests/fixtures/nexus/drawn_quads.txt: every corner's position, texture coordinates, alpha
// and colour as the camera's canvas holds them after its batches render. Each step of the
// table changes something a sprite's draw depends on (a transform, a frame, a flip, a clip
// rectangle, a colour, a write by name, a camera) and then runs one update and one draw of the
// whole scene, so cached draw state that misses a change shows up as a quad that differs.
// Run with TUVOLO_UPDATE_GOLDEN=1 to write the recording again.
//
// Sections: the recorded scene; reuse of a sprite's placement.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "nexus/animation/NxAnimationController.h"
#include "runtime/Reflect.h"
#include "tests/nexus/CameraFixture.h"

namespace {

// Four frames of a 32 × 16 atlas: plain, trimmed, rotated, and one flipped in the atlas.
const char* const kAtlas = "<TextureAtlas imagePath=\"a.png\">"
                           "<SubTexture name=\"run0000\" x=\"0\" y=\"0\" width=\"8\" height=\"8\"/>"
                           "<SubTexture name=\"run0001\" x=\"8\" y=\"0\" width=\"8\" height=\"8\" "
                           "frameX=\"-1\" frameY=\"-2\" frameWidth=\"10\" frameHeight=\"11\"/>"
                           "<SubTexture name=\"run0002\" x=\"16\" y=\"0\" width=\"6\" height=\"8\" "
                           "rotated=\"true\"/>"
                           "<SubTexture name=\"run0003\" x=\"24\" y=\"2\" width=\"8\" height=\"7\" "
                           "flipX=\"true\"/>"
                           "</TextureAtlas>";

// Writes the float in hexadecimal (%a), which loses no bits, so comparing two recordings as text
// compares the values exactly. A decimal print could round two close values to the same text.
// Widening to double is exact, and the longest result fits well within 32 characters.
std::string hexFloat(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
    return text;
}

} // namespace

// Holds one camera and an ordered list of sprites sharing one atlas. A test adds sprites, then
// alternates a change with frame(), which returns the resulting quads as text. The order of add()
// calls matters: it sets the draw order and each animated sprite's starting frame.
class DrawnQuadsPinTest : public CameraFixture {
protected:
    Ref<NxCamera> cam;
    Ref<NxFramesCollection> atlas;
    std::vector<Ref<NxSprite>> scene;
    // Taken from the rectangle pool by a step of the test and null until then. It is a raw
    // pointer, so TearDown has to hand it back; doing it there also covers a test body that
    // returns early at a failed ASSERT.
    NxRect* clip = nullptr;

    void SetUp() override {
        CameraFixture::SetUp();
        cam = camera(0, 0, 160, 100);
        atlas = NxAtlasFrames::fromSparrow(rt::Dynamic(make<display::BitmapData>(32, 16, true, 0xff8040c0)),
                                           kAtlas);
    }

    void TearDown() override {
        if (clip) NxRect::_pool.put(clip);
        // Drops this class's references to the sprites and the atlas before the base TearDown does
        // its own clean-up.
        scene.clear();
        atlas = nullptr;
        CameraFixture::TearDown();
    }

    // Makes a sprite, gives it the atlas frames, and registers it twice: in the base fixture's
    // list for clean-up and in scene for frame(). With animated false the sprite stays on its
    // frame unless a step changes it, so its quads isolate the effect of a single setter.
    Ref<NxSprite> add(Float x, Float y, bool animated) {
        auto s = make<NxSprite>();
        sprites.push_back(s); // destroyed by the fixture
        s->set_frames(atlas);
        if (animated) {
            s->animation->addByPrefix("run", "run", 12);
            // The start frame comes from the number of sprites already in the scene, so the
            // animated ones are out of phase and different kinds of atlas frame are drawn
            // together. In the test below the second sprite starts at 1, the third at 2, the
            // fourth at 3, the fifth at 4 % 4 = 0 and the sixth at 1.
            s->animation->play("run", true, false, static_cast<Int>(scene.size() % 4));
        }
        s->setPosition(x, y);
        s->set_cameras(only(cam));
        scene.push_back(s);
        return s;
    }

    // One update and draw of the scene, then the quads the camera's canvas holds.
    std::string frame() {
        // The draw stack and the canvas are both emptied first, so the text holds this frame's
        // quads alone and not those of earlier steps.
        cam->clearDrawStack();
        cam->canvas->graphics->clear();
        // Every sprite is updated, hidden ones too, so one made invisible keeps animating and
        // moving and reappears further on. The elapsed time of 1/12 s is one frame of the
        // 12-per-second animation.
        for (auto& s : scene)
            s->update(1.0 / 12);
        // The sprites are drawn in a pass of their own after all updates. The exists and visible
        // flags are tested here because the scene is a plain vector with no group to do it.
        for (auto& s : scene)
            if (s->exists && s->visible) s->draw();
        // Drawing fills the camera's draw stack; render turns that into commands on the canvas,
        // which is what gets read below.
        cam->render();
        std::ostringstream out;
        const auto& graphics = *cam->canvas->graphics;
        const auto vertices = graphics.vertexData();
        for (const auto& c : graphics.commands()) {
            if (c.kind != display::Graphics::CommandKind::Quads) continue;
            // The batch header records vertex count, stride and blend, so a change in how sprites
            // are batched shows even if every corner stays the same. A batch without a blend is
            // written as -1.
            out << "batch " << c.vertexCount << " vertices, stride " << c.stride << ", blend "
                << (c.blend ? static_cast<int>(*c.blend) : -1);
            const auto& state = graphics.shaderState(c.shaderState);
            out << ", texture " << state.textureWidth << "x" << state.textureHeight;
            // Attributes held as one value for the whole batch go into the header, as they belong
            // to the batch's shader state and not to the vertex rows.
            for (const auto& constant : state.constAttributes) {
                out << ", const " << constant.parameter;
                for (float v : constant.value)
                    out << " " << hexFloat(v);
            }
            out << "\n";
            for (size_t v = 0; v < c.vertexCount; ++v) {
                // Both first and stride count floats, not bytes or vertices. With first 64 and
                // stride 8, vertex 2 starts at float 64 + 2 * 8 = 80.
                const float* at = vertices.data() + c.first + v * static_cast<size_t>(c.stride);
                for (int k = 0; k < c.stride; ++k)
                    out << (k ? " " : "") << hexFloat(at[k]);
                out << "\n";
            }
        }
        return out.str();
    }
};

TEST_F(DrawnQuadsPinTest, EveryChangeADrawDependsOnShowsInItsQuads) {
    auto still = add(10, 10, false);
    auto turned = add(40, 20, true);
    turned->scale->set(1.5, 0.5);
    turned->set_angle(20);
    auto tinted = add(70, 30, true);
    tinted->set_alpha(0.5);
    tinted->set_color(NxColor(0x80FF40));
    auto clipped = add(100, 40, true);
    auto scrolled = add(20, 60, true);
    scrolled->scrollFactor->set(0.5, 0.25);
    scrolled->offset->set(1, 2);
    auto flipped = add(120, 70, true);
    flipped->set_flipX(true);
    const auto frameAt = [&](size_t i) { return (*atlas->frames)[i]; };
    // A failed ASSERT inside this lambda leaves the lambda and not the test, so the remaining
    // steps still run, with the failure reported under the property's name.
    const auto byName = [](const Ref<rt::Object>& o, const char* name, rt::Dynamic v) {
        ASSERT_TRUE(rt::Reflect::setProperty(o, name, v)) << name;
    };

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps build on each other: nothing is reset between them, so inserting, removing or
    // moving one alters the recording of those after it. The velocity of (60, -30), for instance,
    // moves its sprite by 5 and -2.5 on each 1/12 s update and goes on doing so in the later
    // steps, as does the angular velocity of 90, at 7.5 degrees an update.
    const Step steps[] = {
        {"first frame", [] {}},
        {"nothing changes but the animations", [] {}},
        {"nothing changes but the animations again", [] {}},
        {"x and y through their setters", [&] { still->set_x(20.25), still->set_y(15); }},
        {"setPosition", [&] { scrolled->setPosition(25, 55); }},
        {"x by name", [&] { byName(still, "x", 33.5); }},
        {"x raw by name", [&] { ASSERT_TRUE(rt::Reflect::setField(still, "x", rt::Dynamic(40.0))); }},
        {"x stored directly", [&] { still->x = 45; }},
        {"scale through the point's set", [&] { turned->scale->set(2, 0.75); }},
        {"scale.x through the point's set_x", [&] { turned->scale->set_x(1); }},
        {"scale.y by name on the point", [&] { byName(turned->scale->selfAs<NxPoint>(), "y", 1.25); }},
        {"scale stored directly on the point", [&] { turned->scale->x = 0.5; }},
        {"origin and offset", [&] { tinted->origin->set(1, 1), tinted->offset->set(2, -1); }},
        {"angle through its setter", [&] { turned->set_angle(45); }},
        {"angle by name", [&] { byName(tinted, "angle", 90.0); }},
        {"angle stored directly", [&] { still->angle = 30; }},
        {"flipX and flipY", [&] { flipped->set_flipX(false), clipped->set_flipY(true); }},
        {"flipX by name", [&] { byName(still, "flipX", true); }},
        {"frame by name", [&] { byName(still, "frame", rt::toDynamic(frameAt(2))); }},
        {"frame through set_frame", [&] { still->set_frame(frameAt(1)); }},
        {"frameIndex", [&] { flipped->animation->set_frameIndex(1); }},
        {"animation played reversed", [&] { turned->animation->play("run", true, true); }},
        {"animation stopped", [&] { tinted->animation->_curAnim->stop(); }},
        {"clip rectangle set",
         [&] {
             clip = NxRect::get(1, 1, 4, 5);
             clipped->set_clipRect(clip);
         }},
        {"clip rectangle on a frame change", [] {}},
        {"clip rectangle changed and set again",
         [&] {
             // The rectangle is changed in place and the same pointer is set again, so a setter or
             // cache that compared pointers alone would miss the new width.
             clip->width = 3;
             clipped->set_clipRect(clip);
         }},
        {"clip rectangle cleared", [&] { clipped->set_clipRect(nullptr); }},
        {"alpha and colour", [&] { still->set_alpha(0.25), still->set_color(NxColor(0x102030)); }},
        {"alpha by name", [&] { byName(turned, "alpha", 0.75); }},
        {"colour by name", [&] { byName(turned, "color", static_cast<Int>(0x00FF00)); }},
        {"colour back to white", [&] { still->set_color(NxColor(0xFFFFFF)), still->set_alpha(1); }},
        {"camera scrolled", [&] { cam->scroll->set(5, 3); }},
        {"scroll factor", [&] { scrolled->scrollFactor->set(0, 0); }},
        {"moving by velocity", [&] { scrolled->velocity->set(60, -30); }},
        {"still moving", [] {}},
        {"turning by angular velocity", [&] { tinted->angularVelocity = 90; }},
        {"still turning", [] {}},
        {"off screen", [&] { still->set_x(-50); }},
        {"back on screen", [&] { still->set_x(12); }},
        {"invisible and transparent", [&] { turned->visible = false, tinted->set_alpha(0); }},
        {"visible again", [&] { turned->visible = true, tinted->set_alpha(1); }},
        {"pixel-perfect render", [&] { still->pixelPerfectRender = true, still->set_x(12.6); }},
        {"frames replaced by a tile strip",
         [&] { clipped->loadGraphic(rt::Dynamic(make<display::BitmapData>(12, 4)), true, 4, 4); }},
        {"frames back to the atlas", [&] { clipped->set_frames(atlas); }},
        {"camera zoomed", [&] { cam->set_zoom(2); }},
        {"nothing changes at last", [] {}},
    };

    std::string actual;
    for (const Step& step : steps) {
        step.change();
        // The step's name goes before its quads as a line starting with "# ", which the comparison
        // below uses to tell where it is.
        actual += std::string("# ") + step.name + "\n" + frame();
    }

    const std::filesystem::path fixture =
        std::filesystem::path(TUVOLO_FIXTURES) / "nexus" / "drawn_quads.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is opened for reading below. A recording run therefore goes on to compare against what it
    // has just written.
    if (std::getenv("TUVOLO_UPDATE_GOLDEN")) std::ofstream(fixture) << actual;
    std::ifstream in(fixture);
    ASSERT_TRUE(in) << "run with TUVOLO_UPDATE_GOLDEN=1 to create " << fixture;
    std::stringstream expectedText;
    expectedText << in.rdbuf();
    // Compared line by line, to name the step of the first difference.
    std::istringstream want(expectedText.str()), got(actual);
    std::string wantLine, gotLine, step;
    int line = 0;
    // Runs until both texts have ended. If one ends first the assertion fails and shows "<end>"
    // for it, so missing or surplus quads are caught as well as differing ones.
    while (true) {
        const bool moreWant = static_cast<bool>(std::getline(want, wantLine));
        const bool moreGot = static_cast<bool>(std::getline(got, gotLine));
        ++line;
        if (!moreWant && !moreGot) break;
        // The search is limited to position 0, which makes it a test for the prefix. The name is
        // taken from the recording, so a failure is reported under the step the recording has
        // reached.
        if (moreWant && wantLine.rfind("# ", 0) == 0) step = wantLine;
        // Stops at the first difference, since one missing line would make nearly every later line
        // differ too.
        ASSERT_TRUE(moreWant && moreGot && wantLine == gotLine)
            << "line " << line << ", step " << step << "\n  expected: " << (moreWant ? wantLine : "<end>")
            << "\n  drawn:    " << (moreGot ? gotLine : "<end>");
    }
}

// ---- reuse of a sprite's placement ----
// A sprite that did not change since its last draw reuses its culling and matrix; any change
// they depend on, made through a setter or stored directly, makes it work them out again. Each
// step changes a reusing sprite and one that works everything out on every draw alike, and
// their quads must stay the same, bit for bit.

namespace {

// Counts the matrix compositions.
class ComposingSprite : public NxSprite {
public:
    int composed = 0;
    // The count works because a draw that reuses its placement does not come through here, and
    // neither does one culled as off screen.
    void drawComplex(const Ref<NxCamera>& camera) override {
        ++composed;
        NxSprite::drawComplex(camera);
    }
};

// Works out culling and matrix on every draw.
class UncachedSprite : public NxSprite {
protected:
    Bool reusesPlacement() const override { return false; }
};

} // namespace

class SpritePlacementReuseTest : public CameraFixture {
protected:
    // Builds either sprite class in the same state, so that two sprites differ in their reuse
    // alone. The 8 × 4 image cut into 4 × 4 tiles gives two frames, which the step that selects
    // frame index 1 needs. The fractional x gives rounding to whole pixels something to change.
    template <class S> Ref<S> sprite(ArrayRef<Ref<NxCamera>> on) {
        auto s = make<S>();
        sprites.push_back(s);
        s->loadGraphic(rt::Dynamic(make<display::BitmapData>(8, 4)), true, 4, 4);
        s->setPosition(20.5, 10);
        s->set_cameras(on);
        return s;
    }

    // Joins the vertices of the cameras' draw items in order, straight from the draw stack, so no
    // render is needed. A sprite that was culled leaves an empty result.
    static std::vector<float> drawn(const std::vector<Ref<NxCamera>>& on) {
        std::vector<float> out;
        for (const auto& c : on)
            for (NxDrawQuadsItem* item : items(c))
                out.insert(out.end(), item->vertices.begin(), item->vertices.end());
        return out;
    }

    // Compares bytes and not values, so 0.0 and -0.0 count as different. The sizes are checked
    // first, and the empty case is settled without memcmp, since an empty vector's data() may be
    // null.
    static bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
    }
};

TEST_F(SpritePlacementReuseTest, WorkedOutAgainOnlyWhenWhatItDependsOnChanges) {
    // Each sprite gets its own camera with an identical view, which keeps their quads apart while
    // leaving them comparable.
    auto reusingCam = camera(0, 0, 100, 60), uncachedCam = camera(0, 0, 100, 60);
    auto reusing = sprite<ComposingSprite>(only(reusingCam));
    auto uncached = sprite<UncachedSprite>(only(uncachedCam));
    struct Step {
        const char* name;
        std::function<void(NxSprite&, NxCamera&)> change;
        // Whether the reusing sprite is expected to compose its matrix in this step's draw.
        bool composes;
    };
    // Changes accumulate from step to step. Moving off screen changes x but composes nothing,
    // because culling ends the draw first; coming back must compose again and not bring back the
    // placement from before. The step that writes into the frame's matrix keeps the same matrix
    // object, so the check has to look at its contents.
    const Step steps[] = {
        {"first draw", [](NxSprite&, NxCamera&) {}, true},
        {"nothing", [](NxSprite&, NxCamera&) {}, false},
        {"alpha and colour only",
         [](NxSprite& s, NxCamera&) { s.set_alpha(0.5), s.set_color(NxColor(0x336699)); }, false},
        {"x stored directly", [](NxSprite& s, NxCamera&) { s.x = 31.75; }, true},
        {"offset stored directly on its point", [](NxSprite& s, NxCamera&) { s.offset->y = -2; }, true},
        {"origin and scale stored directly", [](NxSprite& s, NxCamera&) { s.origin->x = 0, s.scale->y = 2; },
         true},
        {"scroll factor", [](NxSprite& s, NxCamera&) { s.scrollFactor->set(0.5, 0.5); }, true},
        {"pixel-perfect position", [](NxSprite& s, NxCamera&) { s.pixelPerfectPosition = true; }, true},
        {"pixel-perfect render", [](NxSprite& s, NxCamera&) { s.pixelPerfectRender = true; }, true},
        {"angle", [](NxSprite& s, NxCamera&) { s.set_angle(33); }, true},
        {"again unchanged", [](NxSprite&, NxCamera&) {}, false},
        {"angle stored directly", [](NxSprite& s, NxCamera&) { s.angle = -10; }, true},
        {"camera scrolled", [](NxSprite&, NxCamera& c) { c.scroll->set(3.5, -1); }, true},
        {"camera zoomed", [](NxSprite&, NxCamera& c) { c.set_zoom(1.5); }, true},
        {"frame index", [](NxSprite& s, NxCamera&) { s.animation->set_frameIndex(1); }, true},
        {"flipped", [](NxSprite& s, NxCamera&) { s.set_flipY(true); }, true},
        {"the frame's matrix refilled in place",
         [](NxSprite& s, NxCamera&) { (*s._frame->tileMatrix)[4] += 1; }, true},
        {"off screen", [](NxSprite& s, NxCamera&) { s.set_x(-500); }, false},
        {"still off screen", [](NxSprite&, NxCamera&) {}, false},
        {"back on screen", [](NxSprite& s, NxCamera&) { s.set_x(40); }, true},
        {"unchanged at last", [](NxSprite&, NxCamera&) {}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Each sprite is changed together with its own camera, so the pair stays in the same state
        // throughout.
        step.change(*reusing, *reusingCam);
        step.change(*uncached, *uncachedCam);
        for (const auto& c : {reusingCam, uncachedCam}) {
            c->clearDrawStack();
            c->update(0); // the view follows scroll and zoom
        }
        // The counter is never reset, so each step is judged by the difference across its one
        // draw.
        const int before = reusing->composed;
        reusing->draw();
        uncached->draw();
        EXPECT_EQ(reusing->composed - before, step.composes ? 1 : 0);
        EXPECT_TRUE(sameBits(drawn({reusingCam}), drawn({uncachedCam})));
        // The point that a draw leaves in the sprite must also agree, so skipping the work must
        // not leave a stale value there.
        EXPECT_EQ(reusing->_point->x, uncached->_point->x);
        EXPECT_EQ(reusing->_point->y, uncached->_point->y);
    }
}

// On two cameras each draw works out the other camera's view: neither may see the other's.
TEST_F(SpritePlacementReuseTest, TwoCamerasEachGetTheirOwnPlacement) {
    // The cameras a and b show the reusing sprite, ua and ub the uncached one. The second of each
    // pair is scrolled, so a placement carried over from the first camera would give wrong quads.
    auto a = camera(0, 0, 100, 60), b = camera(0, 0, 100, 60);
    auto ua = camera(0, 0, 100, 60), ub = camera(0, 0, 100, 60);
    for (const auto& c : {b, ub})
        c->scroll->set(-7, 4);
    auto both = only(a);
    both->push_back(b);
    auto uncachedBoth = only(ua);
    uncachedBoth->push_back(ub);
    auto reusing = sprite<NxSprite>(both);
    auto uncached = sprite<UncachedSprite>(uncachedBoth);
    // Frame 0 is the first draw and frame 1 repeats it unchanged; frame 2 changes the scale and
    // frame 3 repeats that. Reuse is thus tried both before and after a change.
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        if (frame == 2)
            for (const auto& s : {Ref<NxSprite>(reusing), Ref<NxSprite>(uncached)})
                s->scale->set(1.5, 1);
        for (const auto& c : {a, b, ua, ub})
            c->clearDrawStack();
        reusing->draw();
        uncached->draw();
        EXPECT_TRUE(sameBits(drawn({a}), drawn({ua})));
        EXPECT_TRUE(sameBits(drawn({b}), drawn({ub})));
        // Makes sure the two views really give different quads; if they were equal, the checks
        // above could not notice one camera getting the other's placement.
        EXPECT_FALSE(sameBits(drawn({a}), drawn({b})));
    }
}
