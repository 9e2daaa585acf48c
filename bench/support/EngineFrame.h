#pragma once
// What the screens' frame benchmarks share: one update and draw of the current state through
// every camera, timed on the thread's CPU clock, and the quads the cameras' batches hold
// afterwards, which the plain GL batch then draws for comparison.

#include "bench/support/PlainQuadBatch.h"
#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/graphics/tile/NxDrawQuadsItem.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"

namespace bench {

// Adds the quads of one camera's batches, as they stand after a frame, to scene.
inline void appendCameraQuads(const NxCamera& camera, QuadScene& scene) {
    for (NxDrawBaseItem* item = camera._headOfDrawStack.get(); item; item = item->next.get()) {
        auto* batch = static_cast<NxDrawQuadsItem*>(item);
        scene.rects.insert(scene.rects.end(), batch->rects.begin(), batch->rects.end());
        scene.transforms.insert(scene.transforms.end(), batch->transforms.begin(), batch->transforms.end());
        scene.alphas.insert(scene.alphas.end(), batch->alphas.begin(), batch->alphas.end());
    }
}

// The quads of every camera's batches.
inline QuadScene cameraQuads() {
    QuadScene scene;
    for (const Ref<NxCamera>& camera : *NxG::cameras->list)
        appendCameraQuads(*camera, scene);
    return scene;
}

// The state's update and draw and the cameras' own passes for one frame of frameMs; returns
// the thread's CPU time they took, in microseconds.
template <class State> double enginePasses(State& state, double frameMs) {
    const double start = threadCpuMicros();
    state.update(frameMs / 1000);
    NxG::cameras->update(frameMs / 1000);
    NxG::cameras->lock();
    state.draw();
    NxG::cameras->render();
    NxG::cameras->unlock();
    return threadCpuMicros() - start;
}

} // namespace bench
