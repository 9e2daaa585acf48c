/*
 * Gives engine objects their serial number, life-cycle flags and optional camera list, and
 * registers them for reflection. Kill, revive and destroy change the flags through the virtual
 * setters, so a subclass that overrides a setter also sees those changes. An object without a
 * camera list of its own draws on the default list that all objects share.
 */
#include "nexus/NxBasic.h"

#include "nexus/NxCamera.h"

Int NxBasic::idEnumerator = 0;

void NxBasic::construct() {
    // The counter is read before it advances: at 0, this object gets 0 and the next one 1.
    ID = idEnumerator;
    idEnumerator = rt::wrapAdd(idEnumerator, 1);
}

void NxBasic::destroy() {
    // Unlike kill, this leaves alive as it was.
    set_exists(false);
    _cameras = nullptr;
}

void NxBasic::kill() {
    set_alive(false);
    set_exists(false);
}

void NxBasic::revive() {
    set_alive(true);
    set_exists(true);
}

void NxBasic::update(Float) {}
void NxBasic::draw() {}
void NxBasic::prefetch(Int, Bool) const {}

Bool NxBasic::set_visible(Bool value) {
    return visible = value;
}
Bool NxBasic::set_active(Bool value) {
    return active = value;
}
Bool NxBasic::set_exists(Bool value) {
    return exists = value;
}
Bool NxBasic::set_alive(Bool value) {
    return alive = value;
}

ArrayRef<Ref<NxCamera>> NxBasic::set_cameras(ArrayRef<Ref<NxCamera>> value) {
    return _cameras = value;
}

// Returns a reference to a stored handle, either this object's field or the static default, so a
// later change to that handle shows through it.
const ArrayRef<Ref<NxCamera>>& NxBasic::get_cameras() const {
    return _cameras ? _cameras : NxCamera::_defaultCameras;
}

RT_REFLECT(NxBasic, "nexus.NxBasic", rt::Object) {
    r.staticField("idEnumerator", &NxBasic::idEnumerator);
    r.field("ID", &NxBasic::ID);
    r.property("active", &NxBasic::active, &NxBasic::set_active);
    r.property("visible", &NxBasic::visible, &NxBasic::set_visible);
    r.property("alive", &NxBasic::alive, &NxBasic::set_alive);
    r.property("exists", &NxBasic::exists, &NxBasic::set_exists);
    r.field("nexusType", &NxBasic::nexusType);
    r.field("_cameras", &NxBasic::_cameras);
    r.computed("cameras", &NxBasic::get_cameras, &NxBasic::set_cameras);
    r.method("destroy", &NxBasic::destroy);
    r.method("kill", &NxBasic::kill);
    r.method("revive", &NxBasic::revive);
    r.method("update", &NxBasic::update);
    r.method("draw", &NxBasic::draw);
    r.method("set_visible", &NxBasic::set_visible);
    r.method("set_active", &NxBasic::set_active);
    r.method("set_exists", &NxBasic::set_exists);
    r.method("set_alive", &NxBasic::set_alive);
    r.method("set_cameras", &NxBasic::set_cameras);
    r.method("get_cameras", &NxBasic::get_cameras);
    r.factory();
}
