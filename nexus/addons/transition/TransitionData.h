#pragma once
// The settings of one screen transition: which effect, its colour, length, sweep direction,
// tile strip, tween options and covered area. Records are shared by reference between
// screens (the defaults serve every screen) and live for the whole run; the effects read
// the fields when they start, so a change affects every later transition using the record.

#include <optional>
#include <string>

#include "nexus/addons/transition/TransitionTileData.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRect.h"
#include "nexus/util/INxDestroyable.h"
#include "nexus/util/NxColor.h"
#include "runtime/Dynamic.h"
#include "runtime/Reflect.h"

class TransitionData : public rt::Object, public INxDestroyable {
    RT_CLASS(TransitionData)

    std::optional<std::string> type; // a TransitionType value
    Ref<TransitionTileData> tileData;
    NxColor color = 0xFFFFFFFFu;
    Float duration = 1.0;
    Ref<NxPoint> direction;   // each component read as zero, positive or negative
    rt::Dynamic tweenOptions; // a record handed to the fade's tween
    Ref<NxRect> region;       // in screen coordinates

    // A null type is "fade"; a missing direction (0, 0); a missing region the game area now.
    // The direction and region given are kept as the same objects.
    void construct(std::optional<std::string> type = std::nullopt, NxColor color = 0xFFFFFFFFu,
                   Float duration = 1.0, Ref<NxPoint> direction = nullptr,
                   Ref<TransitionTileData> tileData = nullptr, Ref<NxRect> region = nullptr);

    // Drops the owned point, options and rectangle (not back into their pools); runs once.
    void destroy() override;
};
