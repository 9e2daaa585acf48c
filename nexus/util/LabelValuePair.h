#pragma once
// One "label: value" entry of an object's debug text. Pairs are never built directly: take
// one from _pool, fill it and hand it to NxStringUtil::getDebugString, which returns it.

#include <optional>
#include <string>

#include "nexus/util/NxPool.h"
#include "runtime/Reflect.h"

class LabelValuePair : public rt::Object, public INxDestroyable {
    RT_CLASS(LabelValuePair)

    static NxPool<LabelValuePair> _pool;

    std::optional<std::string> label;
    rt::Dynamic value;

    // A pair taken from the pool and filled in; getDebugString gives it back.
    static LabelValuePair* weak(std::string label, rt::Dynamic value);

    void destroy() override;
};
