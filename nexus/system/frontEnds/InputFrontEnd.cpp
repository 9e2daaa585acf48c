/*
 * Keeps the input managers to one per class name and passes each update and reset on to them in
 * list order. The header's typed add takes the name from className, and addManager compares it
 * with the names of those listed.
 */
#include "nexus/system/frontEnds/InputFrontEnd.h"

#include <typeinfo>

#include "nexus/util/NxStringUtil.h"

// version is left alone here: set back to 0, it could match the number kept with an older answer.
void InputFrontEnd::construct() {
    resetOnStateSwitch = true;
    list.clear();
}

std::string InputFrontEnd::className(const INxInputManager* manager) {
    if (!manager) return "";
    if (auto* object = dynamic_cast<const rt::Object*>(manager))
        return NxStringUtil::getClassName(*object, true);
    // This form of the name depends on the compiler, so it serves for comparing managers, not for
    // display.
    return typeid(*manager).name();
}

void InputFrontEnd::addManager(const Ref<INxInputManager>& manager, const std::string& name) {
    if (!manager) return;
    for (const auto& existing : list)
        if (existing && className(existing.get()) == name) return;
    list.push_back(manager);
}

// Class names are not compared here, so the caller must not bring in a second manager of a listed
// class.
Bool InputFrontEnd::replaceManager(const Ref<INxInputManager>& oldManager,
                                   const Ref<INxInputManager>& newManager) {
    for (auto& existing : list) {
        if (existing != oldManager) continue;
        existing = newManager;
        return true;
    }
    return false;
}

void InputFrontEnd::update() {
    // Moved before the first manager runs, so an answer cached earlier already counts as stale
    // during the walk.
    ++version;
    for (size_t i = 0; i < list.size(); ++i)
        if (Ref<INxInputManager> manager = list[i]) manager->update();
}

void InputFrontEnd::reset() {
    ++version;
    // By index over the live list: a manager's reset may not add one, but must not break the walk.
    for (size_t i = 0; i < list.size(); ++i)
        if (Ref<INxInputManager> manager = list[i]) manager->reset();
}

Bool InputFrontEnd::edgesToShow() const {
    for (const Ref<INxInputManager>& manager : list)
        if (manager && manager->edgesToShow()) return true;
    return false;
}

void InputFrontEnd::onStateSwitch() {
    if (resetOnStateSwitch) reset();
}

RT_REFLECT(InputFrontEnd, "nexus.system.frontEnds.InputFrontEnd", rt::Object) {
    r.field("resetOnStateSwitch", &InputFrontEnd::resetOnStateSwitch);
    r.method("update", &InputFrontEnd::update);
    r.method("reset", &InputFrontEnd::reset);
    r.method("onStateSwitch", &InputFrontEnd::onStateSwitch);
}
