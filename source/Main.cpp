/*
 * Builds the game's root object with everything under it, and passes frame-rate settings on to the
 * stage and the counter. Construction leads to init, at once or when the object reaches a stage,
 * and init to setupGame, which works out the size, makes the game and then lays the overlays on
 * it. Other code finds the object as the display root's first child, so nothing may be put in
 * front of it there.
 */
#include "source/Main.h"

#include <algorithm>
#include <cmath>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "platform/app/Application.h"
#include "platform/display/Event.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"
#include "source/DiscordClient.h"
#include "source/TitleState.h"

Bool Main::watermarks = true;

void Main::main() {
    display::Lib::current()->addChild(make<Main>());
}

Main& Main::instance() {
    Main* main = find();
    if (!main) throw rt::Error("The display root's first child is not the game's root object");
    return *main;
}

// Gives null both for an empty root and for a first child of another type, which instance turns
// into an error.
Main* Main::find() {
    Ref<display::Sprite> root = display::Lib::current();
    return root->get_numChildren() > 0 ? dynamic_cast<Main*>(root->getChildAt(0).get()) : nullptr;
}

void Main::construct() {
    initialState = &TitleState::staticClass();
    display::Sprite::construct();
    if (get_stage()) {
        init();
        return;
    }
    addEventListener(display::Event::ADDED_TO_STAGE, display::ListenerKey::of(this, &Main::init),
                     [weak = weak_from_this()](display::Event&) {
                         // The listener holds the object weakly, so waiting for a stage does not
                         // keep it alive.
                         if (auto self = std::static_pointer_cast<Main>(weak.lock())) self->init();
                     });
}

void Main::init() {
    // Without this, being added to a stage again would set up a second game.
    if (hasEventListener(display::Event::ADDED_TO_STAGE))
        removeEventListener(display::Event::ADDED_TO_STAGE, display::ListenerKey::of(this, &Main::init));
    setupGame();
}

void Main::setupGame() {
    display::Stage* stage = display::Lib::current()->get_stage();
    const Int stageWidth = stage ? stage->stageWidth : 0;
    const Int stageHeight = stage ? stage->stageHeight : 0;
    if (zoom == -1) {
        if (stageWidth > 0 && stageHeight > 0) {
            // The smaller ratio wins, and the other side grows to fill the window. 1920 by 1080
            // gives zoom 1.5 and keeps 1280 by 720; 1600 by 720 gives ratios 1.25 and 1, so zoom 1
            // and a game 1600 wide.
            const Float ratioX = static_cast<Float>(stageWidth) / gameWidth;
            const Float ratioY = static_cast<Float>(stageHeight) / gameHeight;
            zoom = std::min(ratioX, ratioY);
            // Rounded up, so a fraction of a pixel does not leave a strip of the window uncovered.
            gameWidth = rt::floatToInt(std::ceil(stageWidth / zoom));
            gameHeight = rt::floatToInt(std::ceil(stageHeight / zoom));
        } else {
            // A window with no area (minimised at start) would give a zoom of 0 and a game of
            // unbounded size: the game keeps its own size at zoom 1.
            zoom = 1;
        }
    }
    initialState = &TitleState::staticClass();
    game = make<NxGame>(gameWidth, gameHeight, initialState, zoom, framerate, framerate, skipSplash,
                        startFullscreen);
    addChild(game);

    DiscordClient::initialize();
    if (app::Application* application = app::Application::current())
        application->addExitListener([](int) { DiscordClient::shutdown(); });

    saveNotice = make<SaveNotice>();
    // Added after the game, as the counter is, so that both are drawn over it.
    addChild(saveNotice);
    fpsCounter = make<display::FPS>(10, 3, 0xFFFFFF);
    addChild(fpsCounter);
    // The title screen, made with the game, has bound the game's store by now.
    toggleFPS(NxG::save && NxG::save->data.get("fps").toBool());
}

void Main::toggleFPS(Bool visible) {
    if (fpsCounter) fpsCounter->set_visible(visible);
}

void Main::changeFPSColor(Int color) {
    if (fpsCounter) fpsCounter->set_textColor(color);
}

void Main::setFPSCap(Float cap) {
    // The stage refuses a rate that is not positive, which would otherwise drop the window
    // to its lowest frame rate.
    if (display::Stage* stage = display::Lib::current()->get_stage()) stage->set_frameRate(cap);
}

// Gives 0 when there is no stage, a value setFPSCap would not apply.
Float Main::getFPSCap() const {
    display::Stage* stage = display::Lib::current()->get_stage();
    return stage ? stage->frameRate : 0;
}

Float Main::getFPS() const {
    return fpsCounter ? fpsCounter->currentFPS : 0;
}
