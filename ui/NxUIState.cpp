#include "ui/NxUIState.h"

void NxUIState::construct() {
    NxState::construct();
}

void NxUIState::create() {
    NxState::create();
}

void NxUIState::update(Float elapsed) {
    NxState::update(elapsed);
}

void NxUIState::getEvent(const std::string&, const rt::Dynamic&, const rt::Dynamic&, const rt::Dynamic&) {}

RT_REFLECT(NxUIState, "nexus.ui.NxUIState", NxState) {}
