#pragma once
// One note of a chart, or one piece of a held note's tail. Construction fixes the note's two
// times, its lane, its skin (normal atlas or pixel sheet), its quantization colour and, for a
// sustain piece, stretches the piece before it so that the pieces join; `update` turns the
// song clock into the hit-window flags the play screen's input and note pass read.
//
// `prevNote` and `parent` are weak: hit notes are destroyed and dropped while later pieces
// still name them, and a head holding its `children` while they held it would be a cycle.
// A released one reads as absent (null by name, an empty lock() here).

#include <optional>
#include <string>
#include <vector>

#include "nexus/NxSprite.h"

class Note : public NxSprite {
    RT_CLASS(Note)

    static Float swagWidth; // lane spacing, pixels (112)
    static Int PURP_NOTE;
    static Int BLUE_NOTE;
    static Int RED_NOTE;

    Float strumTime = 0;  // ms, never below 0
    Float rStrumTime = 0; // ms, corrected by the player's and the song's offsets
    Bool mustPress = false;
    Int noteData = 0;    // lane 0 to 3
    Int rawNoteData = 0; // the chart's lane 0 to 7 (chart editor)
    Bool canBeHit = false;
    Bool tooLate = false; // never cleared once set
    Bool wasGoodHit = false;
    std::weak_ptr<Note> prevNote; // the piece before, or the note built before; itself for the first
    Bool modifiedByLua = false;
    Float sustainLength = 0; // ms, head notes
    Bool isSustainNote = false;
    Int originColor = 0; // index into dataColor of the colour drawn
    Ref<NxSprite> noteCharterObject;
    Int noteYOff = 0; // vertical correction of a stretched sustain piece
    std::string rating = "shit";
    Float modAngle = 0;
    Float localAngle = 0;
    std::vector<std::string> dataColor = {"purple", "blue", "green", "red"};
    std::vector<Int> quantityColor = {3, 2, 1, 2, 0, 2, 1, 2}; // eighths of a beat -> lane colour
    std::vector<Int> arrowAngles = {180, 90, 270, 0};
    Bool isParent = false;
    std::weak_ptr<Note> parent; // head of a sustain piece
    Int spotInLine = 0;
    Bool sustainActive = true;
    std::vector<Ref<Note>> children; // sustain pieces of a head

    // previous: the piece before (or the note before in chart order); null means the note
    // itself. A null flag counts as false.
    void construct(Float strumTime, Int noteData, const Ref<Note>& prevNote = nullptr,
                   std::optional<Bool> sustainNote = false, std::optional<Bool> inCharter = false);

    void update(Float elapsed) override;
    // The hit window's flags at the song position now (canBeHit, tooLate; an opponent's note
    // due is wasGoodHit): the update's own, also run alone when the chart is judged between
    // frames.
    void judgeAtSongPosition();

    // The weak links, locked: null once released.
    Ref<Note> get_prevNote() const { return prevNote.lock(); }
    Ref<Note> get_parent() const { return parent.lock(); }

    // The speed notes scroll at: the player's scroll speed, or the chart's when that is
    // exactly 1.
    static Float scrollSpeed();
    // One step of scrolling in pixels: 0.45 x step length x speed (two decimals).
    static Float stepHeight();
    // The note style: the chart's "noteStyle", else "pixel" in story week 6, else "normal".
    static std::string noteStyle();

private:
    // The colour name of a lane or colour index; empty outside 0 to 3.
    std::string colorName(Int index) const;
    void loadNormalSkin();
    void loadPixelSkin();
};
