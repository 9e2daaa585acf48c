#pragma once
// The widget kit's state: the base of the game's screens. The kit's widgets report their
// events to the current state's getEvent.

#include <string>

#include "nexus/NxState.h"
#include "runtime/Dynamic.h"

class NxUIState : public NxState {
    RT_CLASS(NxUIState)

    void construct();

    void create() override;
    void update(Float elapsed) override;

    // A widget's event: its name, the widget, the event's data and any parameters. Screens
    // that use widgets override it; here it does nothing.
    virtual void getEvent(const std::string& name, const rt::Dynamic& sender, const rt::Dynamic& data,
                          const rt::Dynamic& params = {});
};
