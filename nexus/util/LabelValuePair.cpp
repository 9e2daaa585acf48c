/*
 * Fills pooled pairs of a text and a Dynamic value, and registers the type with the runtime's
 * reflection.
 */
#include "nexus/util/LabelValuePair.h"

NxPool<LabelValuePair> LabelValuePair::_pool;

LabelValuePair* LabelValuePair::weak(std::string label, rt::Dynamic value) {
    LabelValuePair* pair = _pool.get();
    pair->label = std::move(label);
    pair->value = std::move(value);
    return pair;
}

// Clears both fields, so a pair kept for reuse holds no old value.
void LabelValuePair::destroy() {
    label = std::nullopt;
    value = nullptr;
}

RT_REFLECT(LabelValuePair, "nexus.util.LabelValuePair", rt::Object) {
    r.field("label", &LabelValuePair::label);
    r.field("value", &LabelValuePair::value);
    r.method("destroy", &LabelValuePair::destroy);
    r.factory();
}
