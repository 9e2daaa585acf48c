#pragma once
// The chart editor: one chart on a tall grid of eight lanes that the camera scrolls along,
// two tab boxes of widgets, and the song's instrumental and vocals.
//
// The chart is the very record of PlayState::SONG (sections and note arrays shared, never
// copied), or a default chart when none was handed over. Grid y is time in milliseconds times
// the zoom; x is the lane times GRID_SIZE.
//
// Operations are spread by concern: ChartingState.cpp (set-up), ChartingStateGrid.cpp (grid
// layout and timing), ChartingStateAudio.cpp (the song's audio), ChartingStateFile.cpp (the
// chart file and its automatic copy), ChartingStateSave.cpp (saving through the dialog,
// reopening the chart or the copy, and the notice line), ChartingStateEdit.cpp (the editing
// operations and lookups), ChartingStateInput.cpp (the per-frame input loop),
// ChartingStateEventsUI.cpp (the Events page: the chart's events and its tempo map),
// ChartingStateOptionsUI.cpp (the Options page and the widget events).

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nexus/group/NxTypedGroup.h"
#include "runtime/Dynamic.h"
#include "runtime/Json.h"
#include "source/ChartGridLayer.h"
#include "source/MusicBeatState.h"

class HealthIcon;
class Note;
class NxButton;
class NxObject;
class NxSound;
class NxSprite;
class NxText;
class NxUI;
class NxUICheckBox;
class NxUIDropDownMenu;
class NxUIInputText;
class NxUINumericStepper;
class NxUITabMenu;
class SectionRender;
class NxTimer;
namespace display {
class Event;
class FileReference;
} // namespace display

class ChartingState : public MusicBeatState {
    RT_CLASS(ChartingState)

    // ---- statics: they outlive one editor and carry over to the next
    static WeakRef<ChartingState> instance; // weak: the engine owns the state
    // Saves whose editor has gone, until their outcome.
    static std::vector<Ref<display::FileReference>>& savesAfterLeaving();
    static rt::Dynamic _song;
    static Float lengthInSteps;
    static Float lengthInBeats;
    // The section the editor left for its own test play (Enter), for the editor that play
    // comes back to; any other editor opens at section 0 (create).
    static Int lastSection;
    static Ref<HealthIcon> leftIcon;
    static Ref<HealthIcon> rightIcon;
    static std::string latestChartVersion;

    // ---- fields
    Ref<display::FileReference> _file; // the save dialog while a save is open
    Bool playClaps = false;
    Int snap = 16;
    std::map<Int, Int> deezNuts; // snap to divisor of GRID_SIZE
    Ref<NxUITabMenu> UI_box;
    Ref<NxUITabMenu> UI_options;
    Float zoomFactor = 1.0;
    Int curSection = 0;
    Ref<NxText> bpmTxt;
    Ref<NxSprite> strumLine;
    Int GRID_SIZE = 40;
    Bool defaultSnap = true;
    Ref<NxSprite> dummyArrow;
    Ref<ChartGridLayer<Note>> curRenderedNotes;
    Ref<ChartGridLayer<NxSprite>> curRenderedSustains;
    Ref<NxSprite> gridBG;
    Ref<ChartGridLayer<SectionRender>> sectionRenderes;
    Ref<NxUIInputText> typingShit;
    rt::Dynamic curSelectedNote; // a note array of the chart, or null
    Float tempBpm = 0;
    Ref<NxSprite> gridBlackLine;
    Ref<NxSound> vocals;
    Int height = 0;
    Ref<Note> lastNote;
    Ref<ChartGridLayer<NxSprite>> lines;
    std::vector<Ref<Note>> claps;
    Ref<NxText> snapText;
    Ref<NxObject> camFollow;
    Ref<NxTypedGroup<NxText>> texts;
    Ref<NxUICheckBox> check_snap;
    Ref<NxUIDropDownMenu> listOfEvents;
    std::string currentSelectedEventName;
    std::string savedType;
    std::string savedValue;
    Float currentEventPosition = 0;
    rt::Dynamic chartEvents = rt::Dynamic::array();
    std::vector<Ref<NxUIInputText>> Typeables;
    Ref<NxUICheckBox> check_mustHitSection;
    Ref<NxUICheckBox> check_altAnim;
    Ref<NxUINumericStepper> stepperSusLength;
    Ref<NxUI> tab_group_note;
    Bool doSnapShit = false;
    Float currentBPM = 0;
    Int updateFrame = 0;
    rt::Dynamic lastUpdatedSection;
    Bool once = false;
    // A kit text field had the focus at the end of the last frame: the key that ended the
    // typing (Enter, Escape) is the field's, not the editor's.
    Bool textFocusHeld = false;

    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);
    void create() override;
    // The per-frame input loop: keys, wheel and clicks into edits, the song position and the
    // strum line, hit sounds, the status texts and the test play.
    void update(Float elapsed) override;
    // The snap line the wheel last went to: its beat, exact (a whole number of divisions of a
    // beat), and the song time the tempo map gives it. While the song stands at that time and
    // the map still puts the line there, the editor's beat is the line's own: read back from
    // the time it could be a rounding step off (1.7500000000000002 at 100 BPM), and Update Pos
    // would store that.
    struct SnapLine {
        Float beat = 0;
        Float ms = 0;
    };
    std::optional<SnapLine> wheelLine;
    // The time of a snap line's beat through the tempo map; none where no segment holds it
    // (beat 0 is the song's start whatever the map).
    static std::optional<Float> snapLineTime(Float beat);
    void updateDecimalBeat() override;
    // The screen as the engine draws it, with the notice over all of it: the grid's layers,
    // icons and panels, whenever they were added.
    void draw() override;
    // The drawn notes that the strum line crosses, and those under the mouse: the grid's
    // index narrows them to a few before the overlap tests.
    std::vector<Ref<Note>> notesAtStrumLine();
    std::vector<Ref<Note>> notesUnderMouse();
    void getEvent(const std::string& name, const rt::Dynamic& sender, const rt::Dynamic& data,
                  const rt::Dynamic& params = {}) override;
    void destroy() override;

    // ---- tab pages (filled by the tab builders)
    void addSongUI();
    void addSectionUI();
    void addNoteUI();
    void addOptionsUI();
    void addEventsUI();

    // ---- sections
    // A section placed after the chart's last one by the last tempo segment; null without any.
    rt::Dynamic newSection(Int lengthInSteps = 16, Bool mustHitSection = false, Bool altAnim = true);
    void addSection(Int lengthInSteps = 16);

    // ---- notes (every operation that changes the chart ends with autosaveSong)
    // Adds a note and selects it: the given sprite's time, lane and sustain in the section
    // holding its time (the cursor's section when none does); without a sprite, the cursor
    // cell's time and the mouse's lane.
    void addNote(const Ref<Note>& note = nullptr);
    // Removes every chart note of the sprite's time and lane: from the section holding its
    // time, else from every section.
    void deleteNote(const Ref<Note>& note);
    void selectNote(const Ref<Note>& note);
    void changeNoteSustain(Float value);

    // ---- section operations
    void changeSection(Int sec = 0, Bool updateMusic = true);
    void copySection(Int sectionNum = 1);
    void clearSection();
    void clearSong();
    void resetSection(Bool songBeginning = false);
    // Moves every note and rebuilds the section list; refused (traced, nothing changed) without
    // a tempo or a tempo segment, or when the result would need too many sections.
    void shiftNotes(Int measure = 0, Int step = 0, Int ms = 0);
    // The section and note tabs brought in line with the chart; the widgets may not exist yet.
    void updateSectionUI();
    void updateNoteUI();

    // ---- the Song, Assets, Section and Note pages' actions (ChartingStateSongUI.cpp,
    // ChartingStateSectionUI.cpp)
    // "Reset Chart": every note removed, the audio paused at 0 and the grid redrawn; the
    // sections and events stay, and no backup is made.
    void resetChart();
    // "Refresh Section": the two boxes show the section at the song position, if there is one.
    void refreshSection();
    // "Camera Points to P1?": the section under the strum line changes side and its grid
    // sprites get the new side's icon.
    void setCameraSide(Bool mustHit);
    // "Swap Section": the notes of the section under the strum line change sides.
    void swapSection();
    // "Play Here": the test play from the start of the section under the strum line (from 0
    // before the strum line has entered one); lastSection stays.
    void playHere();
    // Whether the chart can be test-played; one that cannot is told in the alert box and the
    // editor stays (PlayableChart::editorRefusal).
    Bool playableForTest() const;
    // Grid redraws so far: "Swap Section" redraws once per note, which the tests and the
    // benchmark count.
    Int gridRedraws = 0;

    // ---- lookups
    rt::Dynamic getSectionByTime(Float ms, Bool changeCurSectionIndex = false);
    rt::Dynamic getNoteByTime(Float ms);
    rt::Dynamic getNotes();
    static rt::Dynamic containsName(const std::string& name, const rt::Dynamic& events);

    // ---- grid layout and timing
    Float getYfromStrum(Float strumTime);
    Float getStrumTime(Float yPos);
    void addGrid(Float divisions = 1);
    void updateGrid();
    void resizeEverything();
    void regenerateLines();
    void updateHeads();
    Float sectionStartTime(Int section = -1);
    void recalculateAllSectionTimes();
    // The tempo segments from the chart's "BPM Change" events (set-up, input loop, events tab).
    void rebuildTimings();

    // ---- chart file
    // {"song": song} as chart file text (one blank a level, trimmed) or as the automatic
    // copy (one line). Keys in record order, whole numbers without a fraction, non-finite
    // numbers as null.
    static std::string chartText(const rt::Dynamic& song, Bool indented);
    // The chart as Save and the automatic copy write it: chartText of the chart without the
    // empty sections its grid appended past the chart's own (ChartSetup::writtenSectionCount).
    std::string writtenChart(Bool indented);
    // The sections the editor appends to the chart to lay out its grid, known by identity
    // across editors (a test play hands the same chart back): appended, and while a chart is
    // entered, the ones of that chart kept (forgetGridSectionsOutside).
    static void appendGridSection(const rt::Dynamic& sections, const rt::Dynamic& section);
    static Bool isGridSection(const rt::Dynamic& section);
    static void forgetGridSectionsOutside(const rt::Dynamic& song);
    // The chart as one line under the settings key "autosave", then the store handed to the
    // save writer; a write that failed shows the notice (the frame after it ended), and so does
    // a chart over Song::maxFileBytes, which is not kept (the copy stays as it was).
    void autosaveSong();
    // The automatic copy's text: writtenChart(false) in pieces, every section and long string
    // that no edit changed keeping its text from the last copy (autosaveCache), so that an
    // edit's work on the game's thread follows what it changed, never the chart's size. The
    // pieces cannot change: the save writer's thread escapes and writes them as they are.
    Ref<rt::TextPieces> autosaveText();
    rt::JsonCache autosaveCache;
    // The texts the copy keeps, made as the editor opens, so that its first edit too writes only
    // what it changed.
    void keepChartTexts();
    // The automatic copy handed to the save writer and not yet written: the frame after its
    // write ends shows the notice when it failed.
    bool backupUnconfirmed = false;
    void confirmBackup();
    // The chart's section list to the trace.
    void loadLevel();

    // ---- buttons
    // The editor's buttons: the engine's, with the caption black at full strength in every
    // status, so that it reads on the light face (the engine's dark grey, faded by status,
    // hardly does), and a face widened to a caption that would not fit it.
    template <class... Args> static Ref<NxButton> editorButton(Args&&... args) {
        Ref<NxButton> button = make<NxButton>(std::forward<Args>(args)...);
        readableCaption(*button);
        return button;
    }
    static void readableCaption(NxButton& button);

    // ---- saving and reopening
    // The chart offered as a file through the save dialog (without one on the desktop, saved
    // into the data folder's "charts"); while a save is in progress, only the notice.
    void saveLevel();
    void onSaveComplete(display::Event& event);
    void onSaveCancel(display::Event& event);
    // The write or the dialog failed: the notice says so; the file on disk is the old one.
    void onSaveError(display::Event& event);
    // A new editor on the automatic copy; without a readable copy, only the notice.
    void loadAutosave();
    // A new editor on the current song's chart file; a title that names no song folder, or a
    // file that does not read, gives the notice and the editor stays.
    void loadJson(const std::string& song);
    // lower(title) + ".json", with the characters that would make it a path turned to "-";
    // a long title is cut on a character's boundary to maxFileNameTitleBytes, so the name,
    // its backup's and their temporary names fit a file name's 255 bytes.
    static std::string proposedFileName(const std::string& title);
    static constexpr size_t maxFileNameTitleBytes = 160;
    // A text at the foot of the screen for 4 seconds, on a dark strip that keeps it readable
    // over the light grid, wrapped to the screen's width; also traced.
    void showNotice(const std::string& text);
    Ref<NxText> notice;
    Ref<NxSprite> noticeBack;
    Ref<NxTimer> noticeTimer;
    // The strip and the text, drawn after the screen's members (draw), so that nothing added
    // to the screen later covers them; made as the editor opens.
    Ref<NxGroup> noticeLayer;

    // ---- audio
    // The instrumental as music (paused, at 0.6) and the vocals (paused); a song name that is
    // not a plain folder name, or a missing file, loads nothing and the editor stays silent.
    void loadSong(const std::string& daSong);
    // The length set-up lays out: the instrumental's, or the silent length of the chart.
    Float songLengthMs();

    // ---- the Events and Options pages (ChartingStateEventsUI.cpp, ChartingStateOptionsUI.cpp)
    Ref<NxUIInputText> eventName;
    Ref<NxUIInputText> eventValue;
    Ref<NxUIInputText> eventPos; // shows the position; typing into it changes nothing
    Ref<NxUIDropDownMenu> eventType;
    Ref<NxButton> saveEventButton;
    Ref<NxButton> addEventButton;
    Ref<NxButton> removeEventButton;
    Ref<NxButton> updatePosButton;
    Ref<NxUICheckBox> check_playClaps;
    Ref<NxUICheckBox> check_muteInst;
    // The event list's handlers: an entry picked, the type picked, the value or name typed.
    void selectEvent(const std::string& id);
    void eventTypePicked();
    void eventValueTyped(const std::string& text);
    void eventNameTyped(const std::string& text);
    // The buttons. Save, add and remove keep the chart's events in position order, rebuild the
    // tempo map and end with the backup; a value that is no number, or a tempo change the game
    // would not play (TempoChange), is refused with the notice and changes nothing.
    void updateEventPos();
    void saveEvent();
    void addEvent();
    void removeEvent();
    // After an event change: the events in position order (stable), the tempo segments, the
    // section times and the event lines and labels rebuilt.
    void eventsChanged();
    // The events page's list, from the chart's events as they stand, with selected chosen.
    void showEventsList(const std::string& selected);
    // The editor's own Event copies of a chart's event list, in its order. Left out (and
    // traced, and described in leftOut): entries that are no record or object, tempo changes
    // the game would not play (TempoChange), and events of other types at a position that is no
    // finite number (they act nowhere, and the file could only hold it as null: beat 0). So
    // what the editor shows, saves and the game then plays are one.
    static rt::Dynamic editorEvents(const rt::Dynamic& loaded, std::vector<std::string>* leftOut = nullptr);
    // Leaves out of a chart's sections, in place, each tempo change the game would not play
    // (TempoChange): its "changeBPM" becomes false, so the section keeps its notes and plays at
    // the tempo before it, as the tempo map already does. Traced and described in leftOut.
    static void editorSectionTempos(const rt::Dynamic& sections, std::vector<std::string>* leftOut = nullptr);
    // Sorts an event list by "position", stable; NaN positions go last.
    static void sortEventsByPosition(const rt::Dynamic& events);

private:
    // What the last redraw laid out, so the next re-lays only what changed: each drawn note
    // with the chart array it shows and the values read from it, in chart order, and each
    // section's run of them. A section whose notes read as before keeps its sprites untouched;
    // a changed one reuses the sprite of a note whose look (direction, and time where the
    // colouring reads it) is unchanged, re-placed.
    struct RenderedNote {
        const void* key; // the note array; compared, never followed
        Float time;
        Int lane;
        Float sustain;
        Float y, barHeight; // the places it was given
        Ref<Note> note;
        const NxSprite* bar; // its sustain bar, if any; compared, never followed
    };
    struct RenderedSection {
        size_t first = 0, count = 0; // its run of renderedNotes
    };
    // What every sprite was laid out with.
    struct GridLook {
        Float zoom = 0;
        Int gridSize = 0;
        Float stepCrochet = 0;
        Bool timeColours = false;
        Bool antialiasing = false;
    };
    std::vector<RenderedNote> renderedNotes;
    std::vector<RenderedSection> renderedSections;
    std::optional<GridLook> renderedLook;
    std::vector<RenderedNote> spareNotes; // emptied buffers for the next redraw's records
    std::vector<RenderedSection> spareSections;
    // Links each section sprite to the chart's section record of its index, as a fresh editor
    // would, when the list was replaced (a shift); a record of the other side gets its icon.
    void relinkSectionSprites(const rt::Dynamic& sections);
    // Puts a copy of `icon` on a section sprite in place of its old one, at the old one's height.
    void replaceSectionIcon(SectionRender& sprite, const Ref<NxSprite>& icon, Bool mustHit);

    // A solid bar: a one-pixel-high graphic stretched to the height, so a bar as tall as the
    // song costs no bitmap of its size.
    static void makeBar(const Ref<NxSprite>& sprite, Int width, Float height, NxColor color);
    // The tracks themselves; may raise for a file that does not decode.
    void loadTracks(const std::string& daSong);
    void placeSustain(const Ref<Note>& note, Float barHeight);
    void buildSectionSprites(Float targetY);
    // Detaches the three save listeners and returns the dialog, _file left null.
    Ref<display::FileReference> detachSaveDialog();
    // As the editor goes: a save in progress is seen through to its end, and the notice's
    // timer stopped.
    void endSaving();
    static void finishSaveAfterLeaving(const Ref<display::FileReference>& file);
};
