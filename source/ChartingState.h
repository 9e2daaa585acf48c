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
// chart file and its automatic copy).

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "nexus/group/NxTypedGroup.h"
#include "runtime/Dynamic.h"
#include "source/ChartGridLayer.h"
#include "source/MusicBeatState.h"

class HealthIcon;
class Note;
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

class ChartingState : public MusicBeatState {
    RT_CLASS(ChartingState)

    // ---- statics: they outlive one editor and carry over to the next
    static WeakRef<ChartingState> instance; // weak: the engine owns the state
    static rt::Dynamic _song;
    static Float lengthInSteps;
    static Float lengthInBeats;
    static Int lastSection;
    static Ref<HealthIcon> leftIcon;
    static Ref<HealthIcon> rightIcon;
    static std::string latestChartVersion;

    // ---- fields
    Ref<rt::Object> _file; // the save dialog while a save is open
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

    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);
    void create() override;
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
    // The chart as one line under the settings key "autosave", then the store written.
    void autosaveSong();
    // The chart's section list to the trace.
    void loadLevel();

    // ---- audio
    // The instrumental as music (paused, at 0.6) and the vocals (paused); a song name that is
    // not a plain folder name, or a missing file, loads nothing and the editor stays silent.
    void loadSong(const std::string& daSong);
    // The length set-up lays out: the instrumental's, or the silent length of the chart.
    Float songLengthMs();

private:
    // Note sprites of the last redraw with the note array each shows, in chart order, reused
    // while the array's time and lane are unchanged, so a redraw after one edit builds one.
    struct RenderedNote {
        const void* key;
        Ref<Note> note;
    };
    std::vector<RenderedNote> renderedNotes;
    Float renderedStepCrochet = 0;

    // A solid bar: a one-pixel-high graphic stretched to the height, so a bar as tall as the
    // song costs no bitmap of its size.
    static void makeBar(const Ref<NxSprite>& sprite, Int width, Float height, NxColor color);
    // The tracks themselves; may raise for a file that does not decode.
    void loadTracks(const std::string& daSong);
    void placeSustain(const Ref<Note>& note, Float barHeight);
    void buildSectionSprites(Float targetY);
};
