#include "source/TitleState.h"

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "platform/app/Application.h"
#include "source/DiscordClient.h"
#include "source/PlayerSettings.h"
#include "source/VeskEngineData.h"

void TitleState::create() {
    // Still on the engine's own save: these first bindings are rebuilt by initSave below.
    PlayerSettings::init();
    DiscordClient::initialize();
    if (app::Application* application = app::Application::current())
        application->addExitListener([](int) { DiscordClient::shutdown(); });
    NxState::create();
    NxG::save->bind("tuvolo", "corvane");
    VeskEngineData::initSave();
    // The sound tray writes volume and mute into this store, not the engine's.
    NxG::sound->loadSavedPrefs();
}

RT_REFLECT(TitleState, "TitleState", NxState) {
    r.factory();
}
