/*
 * Steers an object along a list of nodes and checks its velocity, angle, node index and completion
 * count. Most tests go through the object's own update, which runs the path attached to it; others
 * call the path's update or advancePath directly to leave movement out. The fixture switches the
 * path on by setting its fields, so a test that needs the first-update work sets _firstUpdate
 * itself. Nodes come from the point pool and stay the test's to give back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "nexus/NxObject.h"
#include "nexus/util/NxPath.h"

namespace {

// An object of size 0 at the origin and a path of pooled nodes that the test owns.
struct PathFixture {
    Ref<NxObject> object = make<NxObject>(0, 0);
    std::vector<NxPoint*> points;
    Ref<NxPath> path;
    int completions = 0;

    explicit PathFixture(std::vector<std::pair<Float, Float>> nodes, Int mode = NxPath::RUN_FORWARD,
                         Float speed = 100) {
        auto list = rt::newArray<NxPoint*>();
        for (auto [x, y] : nodes) {
            points.push_back(NxPoint::get(x, y));
            list->push_back(points.back());
        }
        path = make<NxPath>(list);
        path->_mode = mode;
        path->speed = speed;
        path->active = true;
        path->object = object;
        // Captures this, so a fixture must stay at the address where it was built.
        path->onComplete = [this](const Ref<NxPath>&) { ++completions; };
        object->path = path;
    }
    ~PathFixture() {
        // The path goes first, while its object and nodes still exist. The nodes go back last and
        // by hand, since destroying a path does not return them.
        path->destroy();
        object->path = nullptr;
        object->destroy();
        for (NxPoint* p : points)
            p->put();
    }
};

} // namespace

TEST(NxPathTest, SnapsOntoANodeWithinOneStep) {
    PathFixture f({{5, 0}, {100, 0}});
    f.object->update(0.1); // 10 units this step, 5 to go: arrives
    EXPECT_EQ(f.path->nodeIndex, 1);
    EXPECT_EQ(f.object->velocity->x, 100);
    EXPECT_EQ(f.object->velocity->y, 0);
    // Snapped to 5, then moved on by the new velocity.
    EXPECT_NEAR(f.object->x, 15, 1e-9);
}

TEST(NxPathTest, DirectionsGiveAngles) {
    struct Case {
        Float nx, ny;
        Float vx, vy, angle;
    };
    // Angle 0 points up and grows clockwise, with left as -90. A step of 0.01 at speed 100 covers
    // 1 unit, far short of the node 50 away, so no arrival disturbs the velocity.
    const Case cases[] = {
        {50, 0, 100, 0, 90},
        {0, -50, 0, -100, 0},
        {0, 50, 0, 100, 180},
        {-50, 0, -100, 0, -90},
    };
    for (const Case& c : cases) {
        PathFixture f({{c.nx, c.ny}});
        f.object->moves = false;
        f.object->update(0.01);
        EXPECT_EQ(f.object->velocity->x, c.vx) << c.nx << "," << c.ny;
        EXPECT_EQ(f.object->velocity->y, c.vy) << c.nx << "," << c.ny;
        EXPECT_EQ(f.path->angle, c.angle) << c.nx << "," << c.ny;
    }
}

TEST(NxPathTest, ModesVisitNodesInOrder) {
    struct Case {
        const char* name;
        Int mode;
        std::vector<Int> indices; // nodeIndex after each arrival
        int completions;
    };
    // Repeating wraps from 2 to 0, which accounts for its one completion; bouncing turns at 2 and
    // at 0, which accounts for two.
    const Case cases[] = {
        {"repeat forward", NxPath::REPEAT_FORWARD, {1, 2, 0, 1}, 1},
        {"bounce", NxPath::BOUNCE, {1, 2, 1, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        PathFixture f({{0, 0}, {10, 0}, {20, 0}}, c.mode);
        std::vector<Int> seen;
        for (size_t i = 0; i < c.indices.size(); ++i) {
            f.path->advancePath();
            seen.push_back(f.path->nodeIndex);
        }
        EXPECT_EQ(seen, c.indices) << c.name;
        EXPECT_EQ(f.completions, c.completions) << c.name;
    }
}

TEST(NxPathTest, RunForwardEndsOnTheLastNodeAndStopsTheObject) {
    PathFixture f({{0, 0}, {10, 0}, {20, 0}}, NxPath::RUN_FORWARD, 1000);
    // The first update makes the object immovable, which the end of the path must undo. At 1000 a
    // step covers 100 units against gaps of 10, so stopping at exactly 20 needs the snap; the
    // spare steps show that completion is told once.
    f.path->_firstUpdate = true;
    for (int step = 0; step < 10; ++step)
        f.object->update(0.1);
    EXPECT_EQ(f.path->nodeIndex, 2);
    EXPECT_EQ(f.completions, 1);
    EXPECT_TRUE(f.path->finished);
    EXPECT_FALSE(f.path->active);
    EXPECT_FALSE(f.object->immovable); // restored
    EXPECT_EQ(f.object->velocity->x, 0);
    EXPECT_EQ(f.object->velocity->y, 0);
    EXPECT_EQ(f.object->x, 20);
}

TEST(NxPathTest, NoCurrentNodeLeavesTheObjectAlone) {
    // No nodes at all, an index past the end and one before the start.
    for (Int index : {0, 3, -1}) {
        PathFixture f(index == 0 ? std::vector<std::pair<Float, Float>>{}
                                 : std::vector<std::pair<Float, Float>>{{5, 5}});
        f.path->nodeIndex = index;
        f.object->velocity->set(7, 8);
        f.object->moves = false;
        f.path->update(0.1);
        EXPECT_EQ(f.object->velocity->x, 7) << index;
        EXPECT_EQ(f.object->velocity->y, 8) << index;
    }
    PathFixture empty({});
    EXPECT_EQ(empty.path->advancePath(), nullptr);
    EXPECT_EQ(empty.path->nodeIndex, 0);
}

TEST(NxPathTest, DestroyLeavesTheCallersNodesWithTheCaller) {
    NxPoint* mine = NxPoint::get(3, 4);
    auto path = make<NxPath>(rt::newArray<NxPoint*>({mine}));
    path->destroy();
    EXPECT_EQ(path->_nodes, nullptr);
    EXPECT_FALSE(mine->_inPool);
    // Had destroy put the node back in the pool, this get could hand out the same point and
    // overwrite its 3.
    NxPoint* other = NxPoint::get(9, 9);
    EXPECT_NE(other, mine);
    EXPECT_EQ(mine->x, 3);
    other->put();
    mine->put();
}

TEST(NxPathTest, SpeedZeroNeverMovesTheObject) {
    PathFixture f({{0, 0}, {10, 0}}, NxPath::RUN_FORWARD, 0);
    f.path->_firstUpdate = true;
    f.object->update(1);
    // The object already stands on node 0, yet at speed zero that does not count as an arrival.
    EXPECT_EQ(f.path->nodeIndex, 0);
    EXPECT_EQ(f.object->velocity->x, 0);
    EXPECT_TRUE(f.object->immovable);
}
