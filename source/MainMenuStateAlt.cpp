/*
 * Supplies the two hooks the main menu calls: the key of the character atlas and the trace issued
 * from here.
 */
#include "source/MainMenuStateAlt.h"

std::string MainMenuStateAlt::charactersAtlas() const {
    return "menuBG/mainmenuCharactersAlt";
}

void MainMenuStateAlt::traceChoice(const std::string& line) const {
    TRACE(line);
}

RT_REFLECT(MainMenuStateAlt, "MainMenuStateAlt", MainMenuState) {
    r.factory();
    r.factoryWith<Ref<TransitionData>, Ref<TransitionData>>(
        rt::defaults(Ref<TransitionData>(), Ref<TransitionData>()));
}
