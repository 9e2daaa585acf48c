#include "source/ModchartState.h"

std::function<Ref<ModchartState>()> ModchartState::maker;

Ref<ModchartState> ModchartState::createModchartState() {
    return maker ? maker() : nullptr;
}

RT_REFLECT(ModchartState, "ModchartState", rt::Object) {}
