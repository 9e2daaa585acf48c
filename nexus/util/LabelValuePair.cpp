#include "nexus/util/LabelValuePair.h"

NxPool<LabelValuePair> LabelValuePair::_pool;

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
