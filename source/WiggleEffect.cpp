/*
 * Builds the wave shader with its clock at 0, then adds each update's elapsed time to that clock,
 * the uTime uniform the waves move by.
 */
#include "source/WiggleEffect.h"

void WiggleEffect::construct() {
    shader = make<WiggleShader>();
    if (shader->uTime) shader->uTime->value = {0.0};
}

void WiggleEffect::update(Float elapsed) {
    if (!shader || !shader->uTime) return;
    std::vector<Float>& value = shader->uTime->value;
    // Element 0 is written next, so an emptied value array gets one element first.
    if (value.empty()) value.push_back(0.0);
    value[0] += elapsed;
}

RT_REFLECT(WiggleEffect, "WiggleEffect", rt::Object) {
    r.field("shader", &WiggleEffect::shader);
    r.method("update", &WiggleEffect::update);
    r.factory();
}
