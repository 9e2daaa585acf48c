#pragma once
// The root of everything the game loop updates and draws: four life-cycle flags, a serial
// number, a kind tag and an optional list of cameras to draw on.

#include "nexus/util/INxDestroyable.h"
#include "runtime/Array.h"
#include "runtime/Reflect.h"

class NxCamera;

enum class NxType : Int { NONE = 0, OBJECT = 1, GROUP = 2, TILEMAP = 3, SPRITEGROUP = 4 };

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
    // Asks the memory system early for what update and draw read through this object's fields
    // (stage 0: what its fields point at; stage 1: one step further on). Large groups call it a
    // few members ahead of the one they work on; it changes nothing.
    virtual void prefetch(Int stage) const;
    virtual Bool set_visible(Bool value);
    virtual Bool set_active(Bool value);
    virtual Bool set_exists(Bool value);
    virtual Bool set_alive(Bool value);
    virtual ArrayRef<Ref<NxCamera>> set_cameras(ArrayRef<Ref<NxCamera>> value);

    ArrayRef<Ref<NxCamera>> get_cameras() const;
};
