#pragma once
// The free-play menu: the songs of the list file "data/freeplaySonglist.txt", then two
// built-in weeks, as rows of FreeplayObj. Up and down move the highlight, left and right the
// difficulty; the highlighted song's picture, a spinning record and the difficulty slider sit
// beside the rows, and a highlight held for a second plays the song's instrumental as a
// preview. Accept reads the chart and enters the song-playing screen; back leads to the main
// menu. The menus' own wipes replace the engine's transitions.
//
// A list title is outside input: a row whose title is no plain folder name is listed, but its
// preview and its confirmation are refused with a trace line. A chart missing for the chosen
// song and difficulty refuses the confirmation the same way and changes nothing. Once a song
// is chosen, accept does nothing more.

#include <optional>
#include <string>
#include <vector>

#include "nexus/util/NxTimer.h"
#include "source/FreeplayObj.h"
#include "source/MusicBeatState.h"
#include "source/SongMetadata.h"
#include "source/menus/Transition.h"

class FreeplayState : public MusicBeatState {
    RT_CLASS(FreeplayState)

    std::vector<Ref<SongMetadata>> songs;
    std::vector<Ref<FreeplayObj>> songArray; // same index as songs; each row's ID is its index
    Ref<FreeplayObj> songMenu;               // the row built last
    Int curSelected = 0;
    Int curDifficulty = 1; // 0 easy, 1 normal, 2 hard
    Int intendedScore = 0;
    std::string songFormat; // on confirmation: the title with blanks as "-"
    std::string poop;       // on confirmation: the chart name
    Bool confirmed = false; // a song was chosen: later accepts read nothing and start nothing
    std::vector<Float> bpmarray;
    Ref<NxTimer> waitshit; // delays the preview
    Ref<NxObject> camFollow;
    Ref<NxSprite> thumbnail;
    Ref<NxSprite> recordSmall;
    Ref<NxSprite> difficultyBar;
    Ref<menus::Transition> loadIn, loadOut;

    void construct();

    void create() override;
    void update(Float elapsed) override;
    void beatHit() override;
    void destroy() override;

    void addSong(const std::string& title, Int week, const std::optional<std::string>& character);
    // A null list serves ["dad"]; a one-element list serves every song.
    void addWeek(const std::vector<std::string>& titles, Int week,
                 const std::optional<std::vector<std::optional<std::string>>>& characters = std::nullopt);
    void changeSelection(Int change = 0);
    void changeDiff(Int change = 0);
    void tweenThumbnail();
    void getBPM();
    // The in-wipe's end; the name is ignored.
    void deleteLoadIn(const std::string& name);

    // One line of the list file: title, character and week, split at ":". The week is the
    // runtime's integer reading of the third part ("0x" included), 0 when there is none.
    static Ref<SongMetadata> songFromLine(const std::string& line);
    // The picture a song shows, by its title: the animation of its own picture, or none for a
    // song the pack has no picture of (one an author added).
    static std::optional<std::string> pictureOf(const std::string& title);
    // The preview's id for a title; "" (traced) for a title that names no song folder.
    static std::string previewPath(const std::string& title);

private:
    void preview();
    void confirm();
    void leave();
    Ref<FreeplayObj> rowAt(Int index) const;
};
