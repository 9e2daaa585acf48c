#pragma once
// Tweens numeric properties of an object, named by dotted paths ("scale.x" is x of the
// object held in scale). The paths are resolved once, at creation; the start values are
// read at the first update past the first run's delay and kept for every later run; the
// values are written through the properties' setters.

#include <string>

#include "nexus/tweens/NxTween.h"

class VarTween : public NxTween {
    RT_CLASS(VarTween)

    struct PropertyInfo {
        rt::Dynamic object; // the owner of the field: the root or what the leading pieces led to
        std::string field;
        const rt::MemberInfo* member = nullptr; // looked up once; null for records and unknown names
        rt::Object* target = nullptr;           // the owner as an object, kept alive by `object`
        Float startValue = 0;
        Float range = 0; // the end value until the start is read, then end - start
    };

    rt::Dynamic _object;
    rt::Dynamic _properties; // path -> end value
    ArrayRef<PropertyInfo> _propertyInfos;

    VarTween* tween(const rt::Dynamic& object, const rt::Dynamic& values, Float duration);
    void initializeVars();
    void setStartValues();

    void update(Float elapsed) override;
    Bool isTweenOf(const rt::Dynamic& object,
                   const std::optional<std::string>& field = std::nullopt) override;
    void destroy() override;

private:
    static rt::Dynamic read(const PropertyInfo& info);
    static void write(const PropertyInfo& info, Float value);
};
