/*
 * Moves numeric properties from their start values towards end values, following the progress the
 * base class keeps in scale. The tween call resolves the paths into one record each; update reads
 * all start values in one go once the delay is over, lets the base advance, then writes start plus
 * range times scale. A NaN start value marks records not yet read. Calling tween again or destroy
 * swaps the record list, which also ends a write loop in progress.
 */
#include "nexus/tweens/VarTween.h"

#include <cmath>
#include <limits>

#include "runtime/Error.h"
#include "runtime/ListPass.h"

VarTween* VarTween::tween(const rt::Dynamic& object, const rt::Dynamic& values, Float duration) {
    _object = object;
    _properties = values;
    rt::ListPass::keep(std::move(_propertyInfos)); // an update may be walking them
    _propertyInfos = rt::newArray<PropertyInfo>();
    this->duration = duration;
    start();
    initializeVars();
    return this;
}

void VarTween::initializeVars() {
    if (!holdsFields(_properties))
        throw rt::Error("Unsupported properties container - use an object containing key/value pairs.");
    for (const std::string& path : rt::Reflect::fields(_properties)) {
        PathEnd end = resolvePath(_object, path);
        if (end.broken)
            throw rt::Error("The object does not have the property \"" + *end.broken + "\" in \"" + path +
                            "\"");
        PropertyInfo info;
        info.object = end.owner;
        info.field = std::move(end.field);
        if (info.object.isObject()) {
            info.target = info.object.asObject().get();
            info.member = info.target->classInfo().findMember(info.field);
        }
        // NaN means not read yet. Update tests the first record alone, because setStartValues
        // fills the whole list in one call.
        info.startValue = std::numeric_limits<Float>::quiet_NaN();
        info.range = rt::Reflect::getProperty(_properties, path).toFloat();
        _propertyInfos->push_back(std::move(info));
    }
}

rt::Dynamic VarTween::read(const PropertyInfo& info) {
    // A name the class does not have gives null here, which setStartValues turns into an error;
    // write just skips it.
    if (info.target) return info.member ? info.member->get(*info.target) : rt::Dynamic();
    return rt::Reflect::getProperty(info.object, info.field);
}

void VarTween::write(const PropertyInfo& info, Float value) {
    if (info.target) {
        if (!info.member) return;
        // The number setter takes the Float directly, so it is preferred; a member with neither
        // setter is left unwritten.
        if (info.member->number.set)
            info.member->number.set(*info.target, value);
        else if (info.member->set)
            info.member->set(*info.target, value);
        return;
    }
    rt::Reflect::setProperty(info.object, info.field, value);
}

void VarTween::setStartValues() {
    ArrayRef<PropertyInfo> infos = _propertyInfos; // kept while the getters run
    for (PropertyInfo& info : *infos) {
        rt::Dynamic value = read(info);
        if (value.isNull()) throw rt::Error("The object does not have the property \"" + info.field + "\"");
        // Only numbers count: an object or a flag read as a number would then be overwritten.
        Float start = value.isNumber() ? value.toFloat() : std::nan("");
        if (std::isnan(start)) throw rt::Error("The property \"" + info.field + "\" is not numeric.");
        info.startValue = start;
        // Turns the end value into a distance: end 100 with start 40 gives 60, so scale 0.5 writes
        // 70. A second pass would subtract the start again, which the NaN test in update prevents.
        info.range -= start;
    }
}

void VarTween::update(Float elapsed) {
    Float delay = executions > 0 ? loopDelay : startDelay;
    // While waiting, the base still has to run, but the properties stay unread, so changes made to
    // them during the delay count towards the start values.
    if (delay > _secondsSinceStart) {
        NxTween::update(elapsed);
        return;
    }
    // Without properties (an empty values record, or after destroy) nothing is read or written.
    if (_propertyInfos && !_propertyInfos->empty() && std::isnan(_propertyInfos->front().startValue))
        setStartValues();
    NxTween::update(elapsed);
    // A callback or setter that destroyed the tween, or made it tween something else, has
    // replaced the properties: nothing (more) is written. The pass keeps the ones walked here.
    rt::ListPass pass;
    // The address identifies the list. Since the pass keeps a replaced list alive, a new one
    // cannot take the same address and be mistaken for it.
    const std::vector<PropertyInfo>* infos = _propertyInfos.get();
    for (size_t i = 0; infos && _propertyInfos.get() == infos && i < infos->size(); ++i) {
        const PropertyInfo& info = (*infos)[i];
        write(info, info.startValue + info.range * scale);
    }
}

Bool VarTween::isTweenOf(const rt::Dynamic& object, const std::optional<std::string>& field) {
    if (!_propertyInfos) return false;
    // Matches the resolved owner: a tween of "scale.x" is found through the object held in scale,
    // not through the root. Without a field, one record of that owner is enough.
    for (const PropertyInfo& info : *_propertyInfos)
        if (info.object.sameReference(object) && (!field || info.field == *field)) return true;
    return false;
}

void VarTween::destroy() {
    NxTween::destroy();
    _object = nullptr;
    _properties = nullptr;
    rt::ListPass::keep(std::move(_propertyInfos)); // an update may be walking them
    _propertyInfos = nullptr;
}

RT_REFLECT(VarTween, "nexus.tweens.VarTween", NxTween) {
    r.field("_object", &VarTween::_object);
    r.field("_properties", &VarTween::_properties);
    r.method("tween", &VarTween::tween);
}
