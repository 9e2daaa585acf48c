// Two per-frame costs of the engine's add-ons, each against its floor:
// - one redraw of a 1280 × 720 trail area with ten 64 × 64 sprites stamped (half of them
//   scaled and rotated), against the fade alone (the colour transform of the whole bitmap);
// - one frame of three scrolling backdrops of 64-pixel tiles on two cameras, against the same
//   quads handed to the cameras one drawPixels call each.

#include <benchmark/benchmark.h>

#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/addons/display/NxBackdrop.h"
#include "nexus/addons/effects/NxTrailArea.h"
#include "nexus/graphics/frames/NxImageFrame.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"

namespace {

// All ten sprites share one bitmap. Their positions run from (20, 10) to (920, 550), so each
// starts inside the area. The odd-numbered five are enlarged to 96 × 96 and turned by 30, 90, 150,
// 210 and 270 degrees.
Ref<NxTrailArea> busyArea() {
    auto area = make<NxTrailArea>(0, 0, 1280, 720, 0.8, 1);
    auto image = make<display::BitmapData>(64, 64, true, 0xc0ff8040);
    for (int i = 0; i < 10; ++i) {
        auto s = make<NxSprite>(100.0 * i + 20, 60.0 * i + 10, rt::Dynamic(image));
        if (i % 2) {
            s->scale->set(1.5, 1.5);
            s->set_angle(30.0 * i);
        }
        area->group->add(s);
    }
    return area;
}

void BM_TrailAreaFadeOnly(benchmark::State& state) {
    auto bitmap = make<display::BitmapData>(1280, 720, true, 0x80ffffff);
    display::Rectangle whole;
    whole.setTo(0, 0, 1280, 720);
    display::ColorTransform fade;
    // The same 0.8 that busyArea passes to its trail area. The bitmap is not refilled between
    // iterations, so its alpha keeps shrinking from 128, to about 102, then about 82.
    fade.alphaMultiplier = 0.8;
    for (auto _ : state) {
        bitmap->colorTransform(whole, fade);
        benchmark::DoNotOptimize(bitmap->pixels());
    }
}
BENCHMARK(BM_TrailAreaFadeOnly)->Unit(benchmark::kMicrosecond);

void BM_TrailAreaRedraw(benchmark::State& state) {
    auto area = busyArea();
    area->set_cameras(rt::newArray<Ref<NxCamera>>()); // the redraw alone, no camera
    for (auto _ : state) {
        area->draw();
        benchmark::DoNotOptimize(area->_areaPixels->pixels());
    }
    area->destroy();
    NxG::bitmap->reset();
}
BENCHMARK(BM_TrailAreaRedraw)->Unit(benchmark::kMicrosecond);

// Holds the same two cameras twice: the vector for the loops here, the engine array for
// set_cameras. The destructor destroys them, so backdrops that use the list must be finished with
// before this goes out of scope.
struct TwoCameras {
    std::vector<Ref<NxCamera>> cameras;
    ArrayRef<Ref<NxCamera>> list = rt::newArray<Ref<NxCamera>>();
    TwoCameras() {
        // Static state that outlives this struct; it is not put back afterwards.
        NxCamera::defaultZoom = 1;
        for (int i = 0; i < 2; ++i) {
            cameras.push_back(make<NxCamera>(0, 0, 1280, 720, 1));
            list->push_back(cameras.back());
        }
        // Neither offset is a multiple of 64, so the second camera sees the tile grid shifted
        // against the first.
        cameras[1]->scroll->set(37, 11);
    }
    void clear() {
        for (auto& c : cameras)
            c->clearDrawStack();
    }
    ~TwoCameras() {
        for (auto& c : cameras)
            c->destroy();
    }
};

void BM_BackdropsPlainQuads(benchmark::State& state) {
    TwoCameras two;
    std::vector<Ref<NxFrame>> frames;
    for (int b = 0; b < 3; ++b) {
        auto tile = NxG::bitmap->add(rt::Dynamic(make<display::BitmapData>(64, 64, true, 0xff204080 + b)));
        frames.push_back(tile->get_imageFrame()->get_frame());
    }
    // A throwaway backdrop of the same tile size, made only to learn how many tiles one backdrop
    // lays out. The count is copied before destroy.
    auto probe = make<NxBackdrop>(rt::Dynamic(frames[0]->parent->selfAs<NxGraphic>()));
    const Int quads = probe->_numTiles;
    probe->destroy();
    NxMatrix matrix;
    for (auto _ : state) {
        two.clear();
        for (const Ref<NxFrame>& frame : frames)
            for (auto& c : two.cameras)
                for (Int j = 0; j < quads; ++j) {
                    // Lays the quads out in rows of 21, as 20 tiles span the 1280 pixels and one
                    // goes beyond. Quad 22 lands in column 1, row 1, at (64, 64).
                    matrix.setTo(1, 0, 0, 1, 64.0 * (j % 21), 64.0 * (j / 21));
                    c->drawPixels(frame.get(), nullptr, &matrix);
                }
    }
    // Three tiles, two cameras; BM_BackdropsFrame counts its items the same way, so the two rates
    // compare directly.
    state.SetItemsProcessed(state.iterations() * 3 * 2 * quads);
    NxG::bitmap->reset();
}
BENCHMARK(BM_BackdropsPlainQuads)->Unit(benchmark::kMicrosecond);

void BM_BackdropsFrame(benchmark::State& state) {
    TwoCameras two;
    std::vector<Ref<NxBackdrop>> backdrops;
    for (int b = 0; b < 3; ++b) {
        auto tile = make<display::BitmapData>(64, 64, true, 0xff204080 + b);
        // The argument after the tile runs 1.0, 0.7, 0.4 over the three backdrops.
        auto backdrop = make<NxBackdrop>(rt::Dynamic(tile), 1.0 - 0.3 * b, 0.5);
        backdrop->set_cameras(two.list);
        backdrop->velocity->set(40.0 * (b + 1), 0);
        backdrops.push_back(backdrop);
    }
    for (auto _ : state) {
        two.clear();
        for (auto& backdrop : backdrops) {
            backdrop->update(1.0 / 120);
            backdrop->draw();
        }
    }
    // Must come before the destroy loop, since it reads a backdrop. The first one's count stands
    // for all three because their tiles are equal in size.
    state.SetItemsProcessed(state.iterations() * 3 * 2 * backdrops[0]->_numTiles);
    for (auto& backdrop : backdrops)
        backdrop->destroy();
    NxG::bitmap->reset();
}
BENCHMARK(BM_BackdropsFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
