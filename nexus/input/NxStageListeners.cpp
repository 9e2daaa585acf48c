/*
 * Adds listeners to one stage at a time and records the type and key of each, so that a single
 * call can take them all off again.
 */
#include "nexus/input/NxStageListeners.h"

#include "platform/display/Lib.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

display::EventDispatcher* NxStageListeners::applicationStage() {
    return display::Lib::current()->get_stage();
}

void NxStageListeners::add(display::EventDispatcher* stage, const char* type, const display::ListenerKey& key,
                           display::Listener listener) {
    if (!stage) return;
    auto held = stage_.lock();
    if (held.get() != stage) {
        // Another stage, or one that has expired, drops the old registrations first, so the record
        // describes one stage only.
        removeAll();
        stage_ = std::static_pointer_cast<display::EventDispatcher>(stage->shared_from_this());
    }
    stage->addEventListener(type, key, std::move(listener));
    registered_.emplace_back(type, key);
}

void NxStageListeners::removeAll() {
    if (auto stage = stage_.lock())
        for (const auto& [type, key] : registered_)
            stage->removeEventListener(type, key);
    registered_.clear();
    stage_.reset();
}
