#pragma once
// The transform tool: on activation picks the first on-screen selected sprite as its target
// and hides the window's selection outline; while active it draws the target's outline and
// four markers. A state switch drops the target; its listener holds the tool weakly and
// destroy takes it off, so a switch after the window is gone touches nothing.

#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/math/NxPoint.h"
#include "nexus/system/debug/TooltipOverlay.h"
#include "nexus/system/debug/interaction/tools/Tool.h"
#include "nexus/util/NxSignal.h"
#include "platform/display/Graphics.h"

class Transform : public Tool {
    RT_CLASS(Transform)

    bool _actionHappening = false;
    Int _actionMarker = -1;
    Ref<TooltipOverlay> _tooltip;
    std::vector<Ref<NxPoint>> _markers;
    Ref<NxSprite> _target;

    void construct();
    Ref<Tool> init(const Ref<Interaction>& brain) override;
    void draw() override;
    void activate() override;
    void deactivate() override;
    void destroy() override;
    void stopAction();
    void drawMarkers(display::Graphics& g);
    void drawTargetAreaOutline(display::Graphics& g);

private:
    void onPreStateSwitch() { _target = nullptr; }
    void lineStyle(display::Graphics& g);
    NxListener<> switchListener_; // of its own identity; see Interaction's signal listeners
};
