#pragma once
// GL objects owned by CPU-side objects (textures of bitmaps, programs of shaders). The owner
// may die while no context is current, so deletions are queued and carried out by the
// renderer on the GL thread. Each renderer context has a generation; handles of an older
// generation are stale and are simply made again.

#include <cstdint>
#include <limits>

namespace display::gl {

enum class ResourceKind { Texture, Program };

void queueDelete(ResourceKind kind, unsigned id, unsigned generation);
// Deletes what was queued for the given generation and forgets older ones (renderer only);
// tells the renderer each id it deleted.
void drainDeletes(unsigned generation, void (*deleted)(void* context, ResourceKind, unsigned id) = nullptr,
                  void* context = nullptr);
unsigned newGeneration();

struct Slot {
    unsigned id = 0;
    unsigned generation = 0;
    std::uint64_t version = std::numeric_limits<std::uint64_t>::max();
    ResourceKind kind = ResourceKind::Texture;

    Slot() = default;
    explicit Slot(ResourceKind k) : kind(k) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { release(); }
    void release() {
        if (id) queueDelete(kind, id, generation);
        id = 0;
        version = std::numeric_limits<std::uint64_t>::max();
    }
};

} // namespace display::gl
