#pragma once
// The widget kit's state: the base of the game's screens, between the engine's transitionable
// state and the screens. The kit's widgets report their events to the current state's
// getEvent.

#include <string>

#include "nexus/addons/transition/NxTransitionableState.h"
#include "runtime/Dynamic.h"

class NxUIState : public NxTransitionableState {
    RT_CLASS(NxUIState)

    // Null records take the transitionable state's defaults.
    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);

    // Ends in the transitionable state's create, which starts the in-transition.
    void create() override;
    void update(Float elapsed) override;
    // A text field of the kit that has the focus loses it with its state.
    void destroy() override;

    // Whether a text field of the kit has the keyboard focus (the screens' key handling
    // stands aside while one has).
    static Bool hasTextFocus();

    // A widget's event: its name, the widget, the event's data and any parameters. Screens
    // that use widgets override it; here it does nothing.
    virtual void getEvent(const std::string& name, const rt::Dynamic& sender, const rt::Dynamic& data,
                          const rt::Dynamic& params = {});
};
