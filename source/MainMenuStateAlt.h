#pragma once
// The alternative main menu, reached only by a hidden key sequence of the title screen: the
// main menu with other character art. Every way back leads to the ordinary one.

#include "source/MainMenuState.h"

class MainMenuStateAlt : public MainMenuState {
    RT_CLASS(MainMenuStateAlt)

protected:
    std::string charactersAtlas() const override;
    void traceChoice(const std::string& line) const override;
};
