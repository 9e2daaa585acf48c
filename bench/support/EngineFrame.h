#pragma once
// What the screens' frame benchmarks share: one update and draw of the current state through
// every camera, timed on the thread's CPU clock, and the quads the cameras' batches hold
// afterwards, which the plain GL batch then draws for comparison, and the two run in turn.

#include "bench/support/PlainQuadBatch.h"
#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/graphics/tile/NxDrawQuadsItem.h"
#include "nexus/graphics/tile/NxGraphicsShader.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"

namespace bench {

// Adds the quads of one camera's batches, as they stand after a frame, to scene.
inline void appendCameraQuads(const NxCamera& camera, QuadScene& scene) {
    for (NxDrawBaseItem* item = camera._headOfDrawStack.get(); item; item = item->next.get()) {
        // The batch holds its quads' corners: each quad's rectangle and matrix are read back
        // from them (near enough for drawing the same quads).
        const auto* batch = static_cast<const NxDrawQuadsItem*>(item);
        const size_t stride = batch->stride;
        for (size_t q = 0; q < batch->quadCount(); ++q) {
            const float* c0 = batch->vertices.data() + 4 * stride * q;
            const float *c1 = c0 + stride, *c2 = c0 + 2 * stride;
            const Float w = Float(c1[2]) - c0[2], h = Float(c2[3]) - c0[3];
            scene.rects.insert(scene.rects.end(), {c0[2], c0[3], w, h});
            const Float a = w != 0 ? (Float(c1[0]) - c0[0]) / w : 1,
                        b = w != 0 ? (Float(c1[1]) - c0[1]) / w : 0;
            const Float c = h != 0 ? (Float(c2[0]) - c0[0]) / h : 0,
                        d = h != 0 ? (Float(c2[1]) - c0[1]) / h : 1;
            scene.transforms.insert(scene.transforms.end(), {a, b, c, d, c0[0], c0[1]});
            for (size_t k = 0; k < 4; ++k)
                scene.alphas.push_back(c0[k * stride + NxDrawQuadsItem::ALPHA]);
        }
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

// Runs the engine's frame and the plain GL batch of the quads its cameras hold after one frame
// in turn (see interleave), with the quads' count and the engine's passes per frame. Engine:
// frame(), quads(), and the passesMicros and frames that its frame() adds to.
template <class Engine>
void againstPlainBatch(benchmark::State& state, const GLTarget& target, Engine& engine) {
    engine.frame();
    auto shader = make<NxGraphicsShader>();
    auto texture = make<display::BitmapData>(2048, 2048, false, 0xff808080u);
    const QuadScene quads = engine.quads();
    PlainPath plain(target, quads, *shader, *texture);
    engine.passesMicros = 0;
    engine.frames = 0;
    interleave(state, engine, plain);
    state.counters["quads"] = double(quads.rects.size() / 4);
    state.counters["passes_us"] = engine.frames ? engine.passesMicros / double(engine.frames) : 0;
}

} // namespace bench
