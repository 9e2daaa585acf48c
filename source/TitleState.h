#pragma once
// The first state of the game: the title screen. Its create does the game's one-time
// start-up work (the replays folder, the player's controls, Discord presence, the settings
// store and its defaults, the high scores, the story menu's week unlocks); a second later
// startIntro builds the title scene behind a black screen and starts the menu music. On the
// music's beats a short script shows lines of text until beat 17 uncovers the title. Accept
// on the title asks our server for the version file and goes on to the main menu whatever the
// answer; three hidden key sequences lead elsewhere.
//
// The version request runs on a worker thread with a total deadline, so the screen keeps
// running while it is pending; its answer, error or deadline arrives on the game thread at a
// frame event. Leaving the screen cancels it without waiting.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/group/NxTypedGroup.h"
#include "platform/app/HttpGet.h"
#include "source/Alphabet.h"
#include "source/MusicBeatState.h"

class TitleState : public MusicBeatState {
    RT_CLASS(TitleState)

    Ref<NxSprite> blackScreen;            // first member of credGroup
    Ref<NxTypedGroup<NxBasic>> credGroup; // on the screen: blackScreen and the text lines
    Ref<NxTypedGroup<NxBasic>> textGroup; // not on the screen: the text lines, in order
    Ref<NxSprite> ngSpr;                  // the logo of beats 7 and 8
    Int rilu = 0;                         // progress of the first hidden sequence
    Int altMenuCount = 0;                 // of the second
    Int tenvar = 0;                       // of the third
    Bool hiddenSongRead = false;          // the hidden song's chart is in PlayState::SONG
    std::vector<std::string> curWacky;    // the intro pair picked in create
    Ref<NxSprite> logoBl;
    Ref<NxSprite> gfDance;
    Bool danceLeft = false;
    Ref<NxSprite> titleText;
    Bool transitioning = false; // accept was taken on the title; never cleared
    Bool skippedIntro = false;  // never cleared

    // Set by the first startIntro: the transitions and the music are set up once per run.
    static Bool initialized;
    // The diamond tile graphic of the default transitions, kept for the run.
    static Ref<NxGraphic> diamond;
    // The Discord shutdown is added to the application's exit once per process.
    static Bool exitHandlerAdded;

    // Where the version check asks, and how long and how much it takes; tests point them at
    // a local server and its CA.
    static std::string versionUrl;
    static app::HttpGet::Options versionOptions;
    // The version request while it is pending.
    std::shared_ptr<app::HttpGet> versionRequest;
    // When the version check starts, on the game's clock (NxGame::ticks): game time counts
    // steps, which fall behind the clock on a title drawn under 64 frames a second.
    std::optional<Int> versionCheckAt;

    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);

    void create() override;
    void update(Float elapsed) override;
    void beatHit() override;
    void destroy() override;

    void startIntro();
    // The intro text file, one list of "--" pieces per line, empty lines included.
    std::vector<std::vector<std::string>> getIntroTextShit();
    // The text split at every line break, each line at every "--"; nothing trimmed.
    static std::vector<std::vector<std::string>> introTextLines(const std::string& text);
    void createCoolText(const std::vector<std::string>& textArray);
    void addMoreText(const std::optional<std::string>& text);
    void deleteCoolText();
    void skipIntro();
    // The title's dancing girl at her place (danceLeft and danceRight), as the loading screen
    // shows her too.
    static Ref<NxSprite> makeGfDance(Bool antialiasing);

    // The version check's defaults: the address above, 5 s in all, 64 KiB of body at most.
    static void resetVersionCheck();

private:
    // An alert, once a run, for the saves that could not be read and where they were kept.
    static void tellOfUnreadableSaves();
    void addTextLine(const std::optional<std::string>& text, Float y);
    void acceptOnTitle();
    void checkVersion();
    void hiddenSequences();
    void openCrashVideo();
    void openAltMenu();
    void playHiddenSong();
};
