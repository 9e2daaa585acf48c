/*
 * Holds the settings of one transition and fills in what the caller left out. The objects it is
 * given are kept by reference, and destroy lets go of them.
 */
#include "nexus/addons/transition/TransitionData.h"

#include "nexus/NxG.h"
#include "nexus/addons/transition/TransitionType.h"

void TransitionData::construct(std::optional<std::string> type_, NxColor color_, Float duration_,
                               Ref<NxPoint> direction_, Ref<TransitionTileData> tileData_,
                               Ref<NxRect> region_) {
    duration = 1.0;
    // A record made without a type becomes a fade, so the type is null only if it is set so later.
    type = type_ ? std::move(type_) : std::optional<std::string>(TransitionType::FADE);
    tileData = std::move(tileData_);
    duration = duration_;
    color = color_;
    direction = direction_ ? std::move(direction_) : make<NxPoint>(0, 0);
    tweenOptions = rt::Dynamic::record();
    tweenOptions.set("onComplete", nullptr);
    // The default region takes the game's size at this moment and does not follow a later resize.
    region = region_ ? std::move(region_) : make<NxRect>(0, 0, NxG::width, NxG::height);
}

void TransitionData::destroy() {
    tileData = nullptr;
    direction = nullptr;
    // Emptied before release, so anyone still holding the same options loses the callback and the
    // ease. On a second destroy the options are already null, and this step is skipped.
    if (tweenOptions.isRecord() || tweenOptions.isMap()) {
        tweenOptions.set("onComplete", nullptr);
        tweenOptions.set("ease", nullptr);
    }
    tweenOptions = nullptr;
    region = nullptr;
}

RT_REFLECT(TransitionData, "nexus.addons.transition.TransitionData", rt::Object) {
    r.field("type", &TransitionData::type);
    r.field("tileData", &TransitionData::tileData);
    r.field("color", &TransitionData::color);
    r.field("duration", &TransitionData::duration);
    r.field("direction", &TransitionData::direction);
    r.field("tweenOptions", &TransitionData::tweenOptions);
    r.field("region", &TransitionData::region);
    r.method("destroy", &TransitionData::destroy);
    r.factory();
}
