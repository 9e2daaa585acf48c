// Skewed sprites: the quads they append compared with a plain sprite's, shear about the
// origin, the exposed matrix, extreme angles and the ignored shader.

#include <gtest/gtest.h>

#include <cmath>

#include "nexus/addons/effects/NxSkewedSprite.h"
#include "tests/nexus/CameraFixture.h"

namespace {

using Matrix6 = std::array<Float, 6>;

class NxSkewedSpriteTest : public CameraFixture {
protected:
    Ref<display::BitmapData> image = make<display::BitmapData>(8, 6, true, 0xff808080);

    template <class S> Ref<S> placed(const Ref<NxCamera>& cam) {
        auto s = make<S>(40, 30, rt::Dynamic(image));
        s->set_cameras(only(cam));
        sprites.push_back(s);
        return s;
    }

    // The corners of the single quad drawn on the camera, as the batch holds them.
    static std::vector<float> quad(const Ref<NxCamera>& c) {
        auto list = items(c);
        EXPECT_EQ(list.size(), 1u);
        if (list.empty() || list[0]->quadCount() != 1) return {};
        return list[0]->vertices;
    }

    // The matrix of the single quad drawn on the camera, in full precision: the one the
    // sprite handed to the batch, which keeps it as corner positions.
    static Matrix6 drawn(const Ref<NxCamera>& c, const NxSprite& s) {
        if (quad(c).empty()) return {};
        const NxMatrix& m = *s._matrix;
        return {m.a, m.b, m.c, m.d, m.tx, m.ty};
    }
};

TEST_F(NxSkewedSpriteTest, WithoutSkewItDrawsExactlyAsAPlainSprite) {
    struct Case {
        Float angle, scaleX, scaleY;
        Bool flipX, flipY;
    } cases[] = {{0, 1, 1, false, false},
                 {30, 1, 1, false, false},
                 {-75, 2, 0.5, true, false},
                 {0, -1, 3, false, true}};
    for (const Case& c : cases) {
        auto plainCam = camera(), skewedCam = camera();
        auto plain = placed<NxSprite>(plainCam);
        auto skewed = placed<NxSkewedSprite>(skewedCam);
        for (NxSprite* s : {plain.get(), static_cast<NxSprite*>(skewed.get())}) {
            s->set_angle(c.angle);
            s->scale->set(c.scaleX, c.scaleY);
            s->set_flipX(c.flipX);
            s->set_flipY(c.flipY);
            s->draw();
        }
        // Positions, texture edges and alpha of every corner.
        EXPECT_EQ(quad(skewedCam), quad(plainCam)) << "angle " << c.angle;
    }
}

TEST_F(NxSkewedSpriteTest, SkewShearsAboutTheOrigin) {
    auto cam = camera();
    auto s = placed<NxSkewedSprite>(cam);
    s->skew->set(45, 0);
    s->draw();
    display::Matrix m;
    const Matrix6 q = drawn(cam, *s);
    m.setTo(q[0], q[1], q[2], q[3], q[4], q[5]);
    // Rows move right by their distance below the origin (4, 3); columns stay.
    for (Float row : {0.0, 3.0, 6.0}) {
        EXPECT_NEAR(m.mapX(0, row) - m.mapX(0, 3), row - 3, 1e-9) << "row " << row;
        EXPECT_NEAR(m.mapY(0, row), 30 + row, 1e-9);
    }
    EXPECT_NEAR(m.mapX(4, 3), 44, 1e-9); // the origin stays where a plain sprite has it

    cam->clearDrawStack();
    s->skew->set(0, 45);
    s->draw();
    const Matrix6 v = drawn(cam, *s);
    m.setTo(v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_NEAR(m.mapY(8, 0) - m.mapY(4, 0), 4, 1e-9); // columns move down by their distance right
}

TEST_F(NxSkewedSpriteTest, AnExposedMatrixReplacesAngleAndSkew) {
    auto plainCam = camera(), skewedCam = camera();
    auto plain = placed<NxSprite>(plainCam);
    auto skewed = placed<NxSkewedSprite>(skewedCam);
    plain->set_angle(90);
    skewed->transformMatrix->rotate(M_PI / 2);
    skewed->matrixExposed = true;
    skewed->set_angle(30);
    skewed->skew->set(20, 10);
    plain->draw();
    skewed->draw();
    const Matrix6 a = drawn(plainCam, *plain), b = drawn(skewedCam, *skewed);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-9) << i;
}

TEST_F(NxSkewedSpriteTest, ARightAngleShearIsHugeButFinite) {
    auto cam = camera();
    auto s = placed<NxSkewedSprite>(cam);
    s->skew->set(90, 0);
    s->draw();
    const Matrix6 q = drawn(cam, *s);
    EXPECT_TRUE(std::isfinite(q[2]));
    EXPECT_GT(std::abs(q[2]), 1e15);
}

TEST_F(NxSkewedSpriteTest, MadeByNameWithItsSkewReachable) {
    Ref<rt::Object> object = rt::Reflect::create("nexus.addons.effects.NxSkewedSprite");
    auto made = std::dynamic_pointer_cast<NxSkewedSprite>(object);
    ASSERT_TRUE(made);
    sprites.push_back(made);
    EXPECT_EQ(made->skew->x, 0);
    EXPECT_FALSE(rt::Reflect::getProperty(object, "matrixExposed").asBool());
}

TEST_F(NxSkewedSpriteTest, ItsShaderIsIgnored) {
    auto cam = camera();
    auto s = placed<NxSkewedSprite>(cam);
    s->shader = make<NxGraphicsShader>();
    s->draw();
    auto list = items(cam);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->shader, nullptr);
    EXPECT_FALSE(s->isSimpleRender(cam));
}

} // namespace
