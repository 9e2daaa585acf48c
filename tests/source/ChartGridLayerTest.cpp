// The editor's grid group visits only the members near its camera's view, never misses one
// that reaches into it, and visits them all while its index is out of date.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxSprite.h"
#include "nexus/math/NxPoint.h"
#include "source/ChartGridLayer.h"

namespace {
class CountingSprite : public NxSprite {
public:
    int updates = 0;
    void update(Float) override { ++updates; }
};

class ChartGridLayerTest : public ::testing::Test {
protected:
    Ref<NxCamera> camera;
    Ref<ChartGridLayer<CountingSprite>> layer = make<ChartGridLayer<CountingSprite>>();
    std::vector<Ref<CountingSprite>> sprites;

    void SetUp() override {
        camera = make<NxCamera>(0, 0, 1280, 720, 1);
        layer->set_cameras(rt::newArray<Ref<NxCamera>>({camera}));
        // One sprite every 100 px down to 100,000, listed out of order.
        for (int i = 999; i >= 0; --i) {
            auto sprite = make<CountingSprite>();
            sprite->set_y(100.0 * i);
            sprites.push_back(sprite);
            layer->add(sprite);
        }
    }

    // The rows of the members one update visited (a member without a row counts as -1).
    std::vector<int> updatedRows() {
        for (auto& sprite : sprites)
            sprite->updates = 0;
        layer->update(1.0 / 120);
        std::vector<int> rows;
        for (auto& sprite : sprites)
            if (sprite->updates) rows.push_back(std::isfinite(sprite->y) ? int(sprite->y / 100) : -1);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};
} // namespace

TEST_F(ChartGridLayerTest, VisitsWhatTheCameraShowsAndWhatReachesIntoIt) {
    layer->index();
    camera->scroll->set_y(50000);
    std::vector<int> rows = updatedRows();
    ASSERT_FALSE(rows.empty());
    // The view is 50,000 to 50,720; a screen of margin on either side, nothing far off.
    EXPECT_LE(rows.front(), 500);
    EXPECT_GE(rows.back(), 507);
    EXPECT_LT(rows.size(), 40u);

    // A member as tall as the song, starting at the top, reaches into every view.
    sprites[999]->makeGraphic(8, 1);
    sprites[999]->scale->set(1, 100000);
    sprites[999]->updateHitbox();
    layer->index();
    rows = updatedRows();
    EXPECT_EQ(rows.front(), 0);
    EXPECT_GE(rows.back(), 507);
}

TEST_F(ChartGridLayerTest, VisitsEveryMemberWhileTheIndexIsOutOfDate) {
    camera->scroll->set_y(50000);
    EXPECT_EQ(updatedRows().size(), 1000u) << "never indexed";
    layer->index();
    auto late = make<CountingSprite>();
    late->set_y(0);
    layer->add(late);
    EXPECT_EQ(updatedRows().size(), 1000u) << "one added since";
    EXPECT_EQ(late->updates, 1);

    // A member at no finite place leaves the index unused.
    sprites[0]->set_y(std::nan(""));
    layer->index();
    EXPECT_EQ(updatedRows().size(), 1000u);
}
