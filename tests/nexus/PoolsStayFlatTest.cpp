#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/effects/NxFlicker.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/util/LabelValuePair.h"
#include "nexus/util/NxTimerManager.h"

namespace {

struct PoolCounts {
    int points, rects, flickers, pairs;
    bool operator==(const PoolCounts&) const = default;
};

PoolCounts inUse() {
    return {NxPoint::_pool.inUse(), NxRect::_pool.inUse(), NxFlicker::_pool.inUse(),
            LabelValuePair::_pool.inUse()};
}

std::ostream& operator<<(std::ostream& out, const PoolCounts& c) {
    return out << "points " << c.points << ", rects " << c.rects << ", flickers " << c.flickers << ", pairs "
               << c.pairs;
}

// Reads a by-name result the way a script bridge converts it, keeping nothing of it.
Float readX(const rt::Dynamic& point) {
    return point.get("x").toFloat();
}

} // namespace

// A scene of moving objects run for many steps, with the per-frame calls game code and scripts
// make (in code and by name), objects and cameras coming and going and flickers starting: once the
// first frames have filled the pools, no pool's count of objects in use grows.
TEST(PoolsStayFlat, BusySceneKeepsEveryPoolFlat) {
    NxTimer::globalManager->clear();
    const Ref<NxCamera> savedCamera = NxG::camera;
    NxG::camera = make<NxCamera>();
    auto scene = make<NxGroup>();
    std::vector<Ref<NxObject>> objects;
    for (int i = 0; i < 16; ++i) {
        auto object = make<NxObject>(i * 40.0, i * 20.0, 16, 16);
        object->velocity->set(10.0 + i, -5.0);
        object->acceleration->set(0, 2);
        scene->add(object);
        objects.push_back(object);
    }
    const Float step = 1.0 / 120;
    Float sum = 0;
    PoolCounts settled{};
    for (int frame = 0; frame < 10000; ++frame) {
        scene->update(step);
        NxTimer::globalManager->update(step);
        NxG::camera->scroll->set_x(frame * 0.5);
        for (const Ref<NxObject>& object : objects) {
            // In code: results handed out are given back, scratch points are weak.
            NxPoint* screen = object->getScreenPosition();
            NxPoint* position = object->getPosition();
            NxPoint* mid = object->getMidpoint();
            sum += screen->x + position->y + mid->x;
            screen->put();
            position->put();
            mid->put();
            sum += object->isOnScreen() ? 1 : 0;
            sum += object->overlaps(objects.front(), true) ? 1 : 0;
            sum += object->overlapsPoint(NxPoint::weak(50, 50), true) ? 1 : 0;
            // By name, as a script bridge calls them.
            const Ref<rt::Object> byName = object;
            for (const char* method : {"getScreenPosition", "getPosition", "getMidpoint"})
                sum += rt::Reflect::callMethodAndRelease(byName, method, {}, readX);
        }
        if (frame % 100 == 0) sum += static_cast<Float>(objects[3]->toString().size());
        if (frame % 50 == 0) { // an object spawned and destroyed
            auto spark = make<NxObject>(1, 1, 2, 2);
            scene->add(spark);
            scene->update(step);
            scene->remove(spark, true);
            spark->destroy();
        }
        if (frame % 500 == 0) { // a camera made for a moment
            auto camera = make<NxCamera>();
            sum += objects[1]->isOnScreen(camera) ? 1 : 0;
            camera->destroy();
        }
        if (frame % 300 == 0) NxFlicker::flicker(objects[frame / 300 % 16], 0.5, 0.04);
        // Counted between flickers, once the first frames have filled the pools.
        if (frame == 450) settled = inUse();
        if (frame > 450 && frame % 300 == 150) {
            ASSERT_EQ(inUse(), settled) << "at frame " << frame;
        }
    }
    EXPECT_EQ(inUse(), settled);
    EXPECT_TRUE(std::isfinite(sum));

    for (const Ref<NxObject>& object : objects)
        NxFlicker::stopFlickering(object.get());
    scene->destroy();
    NxG::camera->destroy();
    NxG::camera = savedCamera;
    NxTimer::globalManager->clear();
}
