/*
 * Queues texture and program ids so that their GL deletion waits for a drain, which needs their
 * context current. A generation number ties each id to the context it was made in.
 */
#include "platform/display/GLResources.h"

#include <epoxy/gl.h>

#include <vector>

namespace display::gl {

namespace {

struct Pending {
    ResourceKind kind;
    unsigned id;
    unsigned generation;
};

// Never destroyed: owners may be released during static destruction.
std::vector<Pending>& pending() {
    static auto* list = new std::vector<Pending>();
    return *list;
}

unsigned generationCounter = 0;

} // namespace

void queueDelete(ResourceKind kind, unsigned id, unsigned generation) {
    // Zero needs its own test, as the counter is also 0 until newGeneration first runs.
    if (generation == 0 || generation != generationCounter) return; // made by a context that is gone
    pending().push_back({kind, id, generation});
}

void drainDeletes(unsigned generation, void (*deleted)(void*, ResourceKind, unsigned), void* context) {
    for (const Pending& p : pending()) {
        if (p.generation != generation) continue;
        if (p.kind == ResourceKind::Texture)
            glDeleteTextures(1, &p.id);
        else
            glDeleteProgram(p.id);
        if (deleted) deleted(context, p.kind, p.id);
    }
    pending().clear();
}

unsigned newGeneration() {
    // Dropped without a GL call: in the new context the same numbers may name other objects.
    pending().clear();
    return ++generationCounter;
}

} // namespace display::gl
