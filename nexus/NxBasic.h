#pragma once
// The root of everything the game loop updates and draws: four life-cycle flags, a serial
// number, a kind tag and an optional list of cameras to draw on.

#include <cstddef>
#include <utility>

#include "nexus/util/INxDestroyable.h"
#include "runtime/Array.h"
#include "runtime/Reflect.h"

class NxCamera;

enum class NxType : Int { NONE = 0, OBJECT = 1, GROUP = 2, TILEMAP = 3, SPRITEGROUP = 4 };

// Asks the memory system for every cache line of an object made by make<T>, the use counts
// just before it included (a fixed number of lines, whatever the object's alignment, so that
// the requests unroll). Null asks for nothing.
template <class T> inline void prefetchObject(const T* object) {
    if (!object) return;
    constexpr size_t line = 64, counts = 16, lines = (counts + sizeof(T) + line - 1) / line + 1;
    const char* first = reinterpret_cast<const char*>(object) - counts;
    [&]<size_t... k>(std::index_sequence<k...>) {
        (__builtin_prefetch(first + k * line), ...);
    }
    (std::make_index_sequence<lines>());
}

class NxBasic : public rt::Object, public INxDestroyable {
    RT_CLASS(NxBasic)

    // Every construction takes the next value; wraps like any 32-bit integer.
    static Int idEnumerator;

    Int ID = 0;
    Bool active = true;
    Bool visible = true;
    Bool alive = true;
    Bool exists = true;
    NxType nexusType = NxType::NONE;
    ArrayRef<Ref<NxCamera>> _cameras; // null: draw on the default cameras

    void construct();

    void destroy() override;
    virtual void kill();
    virtual void revive();
    virtual void update(Float elapsed);
    virtual void draw();
    // Asks the memory system early for what update (forDraw false) or draw reads through this
    // object's fields (stage 0: what its fields point at; stage 1: one step further on). Large
    // groups call it a few members ahead of the one they work on; it changes nothing.
    virtual void prefetch(Int stage, Bool forDraw) const;
    virtual Bool set_visible(Bool value);
    virtual Bool set_active(Bool value);
    virtual Bool set_exists(Bool value);
    virtual Bool set_alive(Bool value);
    virtual ArrayRef<Ref<NxCamera>> set_cameras(ArrayRef<Ref<NxCamera>> value);

    const ArrayRef<Ref<NxCamera>>& get_cameras() const;
};
