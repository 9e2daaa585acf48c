#include "source/TitleState.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <utility>

#include "nexus/NxG.h"
#include "nexus/graphics/NxBitmapClass.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRect.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "nexus/util/NxTimer.h"
#include "platform/app/Application.h"
#include "source/Conductor.h"
#include "source/DiscordClient.h"
#include "source/Highscore.h"
#include "source/Paths.h"
#include "source/PlayerSettings.h"
#include "source/VeskEngineData.h"

Bool TitleState::initialized = false;
Ref<NxGraphic> TitleState::diamond;

namespace {
constexpr Float menuBpm = 71;
constexpr Float musicFadeSeconds = 4;
constexpr Float musicVolume = 0.7;

Ref<TransitionData> defaultTransition(Float duration, Float directionY) {
    auto tiles = make<TransitionTileData>(TitleState::diamond, 32, 32);
    auto region = make<NxRect>(-200, -200, NxG::width * 1.4, NxG::height * 1.4);
    return make<TransitionData>(std::string("fade"), 0xFF000000u, duration, make<NxPoint>(0, directionY),
                                tiles, region);
}
} // namespace

void TitleState::construct(Ref<TransitionData> transIn_, Ref<TransitionData> transOut_) {
    MusicBeatState::construct(std::move(transIn_), std::move(transOut_));
}

void TitleState::create() {
    // Replays are written here at every song end.
    std::error_code ec;
    const std::filesystem::path replays = std::filesystem::current_path(ec) / "assets" / "replays";
    if (!ec && !std::filesystem::is_directory(replays, ec)) std::filesystem::create_directories(replays, ec);
    if (ec) TRACE("Cannot make the replays folder: ", ec.message());

    // Still on the engine's own save: these first bindings are rebuilt by initSave below.
    PlayerSettings::init();
    DiscordClient::initialize();
    if (app::Application* application = app::Application::current())
        application->addExitListener([](int) { DiscordClient::shutdown(); });
    MusicBeatState::create();
    NxG::save->bind("tuvolo", "corvane");
    VeskEngineData::initSave();
    Highscore::load();
    // The sound tray writes volume and mute into this store, not the engine's.
    NxG::sound->loadSavedPrefs();

    std::weak_ptr<TitleState> weak = std::static_pointer_cast<TitleState>(shared_from_this());
    make<NxTimer>()->start(1, [weak](NxTimer*) {
        if (Ref<TitleState> self = weak.lock()) self->startIntro();
    });
}

void TitleState::startIntro() {
    if (!initialized) {
        diamond = NxGraphic::fromClass(NxBitmapClass::GraphicTransTileDiamond);
        if (diamond) {
            diamond->persist = true;
            diamond->set_destroyOnNoUse(false);
        }
        NxTransitionableState::defaultTransIn = defaultTransition(1.0, -1);
        NxTransitionableState::defaultTransOut = defaultTransition(0.7, 1);
        transIn = NxTransitionableState::defaultTransIn;
        transOut = NxTransitionableState::defaultTransOut;

        NxG::sound->playMusic(Paths::musicPath("freakyMenu"), 0);
        if (NxG::sound->music) NxG::sound->music->fadeIn(musicFadeSeconds, 0, musicVolume);
    }
    Conductor::changeBPM(menuBpm);
    persistentUpdate = true;

    if (app::Application* application = app::Application::current())
        showName(application->meta("name").value_or(""));

    initialized = true;
}

void TitleState::showName(const std::string& name) {
    constexpr Float lineHeight = 70;
    std::istringstream words(name);
    std::string word;
    while (words >> word) {
        auto line = make<Alphabet>(0, 0, word, true);
        if (line->listOAlphabets.empty()) continue; // no letters: nothing to show
        line->screenCenter(NxAxes::X);
        nameLines.push_back(line);
    }
    const Float top = (NxG::height - lineHeight * static_cast<Float>(nameLines.size())) / 2;
    for (size_t i = 0; i < nameLines.size(); ++i) {
        nameLines[i]->set_y(top + lineHeight * static_cast<Float>(i));
        add(nameLines[i]);
    }
}

void TitleState::update(Float elapsed) {
    if (NxG::sound->music) Conductor::songPosition = NxG::sound->music->get_time();
    MusicBeatState::update(elapsed);
}

RT_REFLECT(TitleState, "TitleState", MusicBeatState) {
    r.factory();
}
