/*
 * Checks Matrix, ColorTransform and Rectangle against results worked out by hand, with no stage or
 * drawing involved. Matrix entries go through expectMatrix, which compares all six in the order a,
 * b, c, d, tx, ty. Other tests push points or a colour through a transform and look at where they
 * land.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/display/ColorTransform.h"
#include "platform/display/Matrix.h"
#include "platform/display/Rectangle.h"

using namespace display;

namespace {

// The tolerance takes up the rounding of sine and cosine: cos(M_PI / 2) is not exactly 0 in a
// double.
void expectMatrix(const Matrix& m, std::array<Float, 6> want) {
    Float got[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << "entry " << i;
}

} // namespace

// A step acts after what the matrix already does, so the translation is scaled and turned too:
// scale(2, 3) takes tx 5 to 10 and ty 6 to 18. The concat case swaps x and y and then adds (7, 8),
// so (5, 6) becomes (13, 13).
TEST(Matrix, StepsPostMultiply) {
    struct Case {
        const char* name;
        std::function<void(Matrix&)> step;
        std::array<Float, 6> want;
    };
    // Start from (1, 2, 3, 4, 5, 6) so every entry shows where it went.
    std::vector<Case> cases = {
        {"translate", [](Matrix& m) { m.translate(10, -1); }, {1, 2, 3, 4, 15, 5}},
        {"scale", [](Matrix& m) { m.scale(2, 3); }, {2, 6, 6, 12, 10, 18}},
        {"rotate +90", [](Matrix& m) { m.rotate(M_PI / 2); }, {-2, 1, -4, 3, -6, 5}},
        {"rotate -90", [](Matrix& m) { m.rotate(-M_PI / 2); }, {2, -1, 4, -3, 6, -5}},
        {"identity", [](Matrix& m) { m.identity(); }, {1, 0, 0, 1, 0, 0}},
        {"concat", [](Matrix& m) { m.concat(*make<Matrix>(0, 1, 1, 0, 7, 8)); }, {2, 1, 4, 3, 13, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m;
        m.setTo(1, 2, 3, 4, 5, 6);
        c.step(m);
        expectMatrix(m, c.want);
    }
}

TEST(Matrix, InvertUndoesTransformAndSingularBecomesZero) {
    Matrix m;
    m.createBox(2, 3, 0.7, 10, -4);
    auto p = m.transformPoint(*make<Point>(5, 7));
    Matrix inv = m;
    inv.invert();
    auto back = inv.transformPoint(*p);
    EXPECT_NEAR(back->x, 5, 1e-9);
    EXPECT_NEAR(back->y, 7, 1e-9);

    // Exactly singular, or so nearly that the inverse does not fit in a double.
    const std::array<Float, 6> singular[] = {
        {1, 2, 2, 4, 3, 3},           {1e-320, 0, 0, 1, 0, 0},    {1, 0, 0, 1e-320, 5, 5},
        {1e-200, 0, 0, 1e-200, 0, 0}, {1e300, 0, 0, 1e300, 0, 0}, {NAN, 0, 0, 1, 0, 0},
        {1, 0, 0, 1, INFINITY, 0},
    };
    for (const auto& s : singular) {
        SCOPED_TRACE(::testing::Message() << s[0] << " " << s[3] << " " << s[4]);
        Matrix n;
        n.setTo(s[0], s[1], s[2], s[3], s[4], s[5]);
        n.invert();
        expectMatrix(n, {0, 0, 0, 0, 0, 0});
    }
}

TEST(Matrix, GradientBoxMapsSquareOntoBox) {
    Matrix m;
    // The gradient square runs from -819.2 to 819.2, so x is scaled by 200 / 1638.4 and centred at
    // 10 + 100 = 110: the left edge lands on 110 - 100 = 10.
    m.createGradientBox(200, 100, 0, 10, 20);
    auto left = m.transformPoint(*make<Point>(-819.2, -819.2));
    auto right = m.transformPoint(*make<Point>(819.2, 819.2));
    EXPECT_NEAR(left->x, 10, 1e-9);
    EXPECT_NEAR(left->y, 20, 1e-9);
    EXPECT_NEAR(right->x, 210, 1e-9);
    EXPECT_NEAR(right->y, 120, 1e-9);
}

TEST(ColorTransform, ConcatAppliesSecondFirstAndApplyClamps) {
    ColorTransform parent, child;
    parent.construct(0.5, 1, 1, 1, 10, 0, 0, 0);
    child.construct(2, 1, 1, 0.5, 20, 0, 0, 0);
    ColorTransform both = parent;
    both.concat(child);
    // child then parent: (r * 2 + 20) * 0.5 + 10
    EXPECT_DOUBLE_EQ(both.redMultiplier, 1);
    EXPECT_DOUBLE_EQ(both.redOffset, 20);
    EXPECT_DOUBLE_EQ(both.alphaMultiplier, 0.5);

    ColorTransform bright;
    // Red 0x10 + 255 is held at 0xff, green 0x20 - 300 at 0, and blue and alpha pass through.
    bright.construct(1, 1, 1, 1, 255, -300, 0, 0);
    EXPECT_EQ(bright.apply(0x80102030), 0x80ff0030u);
    EXPECT_TRUE(ColorTransform().isIdentity());
    ColorTransform alphaOnly;
    // Only alpha differs from the identity, and that does not count as a change of colour.
    alphaOnly.alphaMultiplier = 0.5;
    EXPECT_FALSE(alphaOnly.hasColor());
}

TEST(Rectangle, IntersectionAndUnion) {
    Rectangle a, b, far;
    a.setTo(0, 0, 10, 10);
    b.setTo(5, 5, 10, 10);
    far.setTo(50, 50, 1, 1);
    EXPECT_TRUE(a.intersection(b)->equals(*make<Rectangle>(5, 5, 5, 5)));
    EXPECT_TRUE(a.intersection(far)->isEmpty());
    EXPECT_TRUE(a.unionWith(b)->equals(*make<Rectangle>(0, 0, 15, 15)));
    // A default Rectangle is empty and leaves the union unchanged.
    EXPECT_TRUE(a.unionWith(Rectangle())->equals(a));
}
