#pragma once
// The selection tool: draws its selection rectangle while a selection is under way.

#include "nexus/math/NxRect.h"
#include "nexus/system/debug/interaction/tools/Tool.h"

class Pointer : public Tool {
    RT_CLASS(Pointer)

    bool _selectionHappening = false;
    Ref<NxRect> _selectionArea;

    void construct();
    Ref<Tool> init(const Ref<Interaction>& brain) override;
    void draw() override;
};
