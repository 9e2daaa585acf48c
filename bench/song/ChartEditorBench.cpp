// The chart editor over a 10,000-note chart (bench/support/EditorChart.h) and a generated
// 3-minute instrumental: its create, warm (target: under 300 ms); updateGrid, the redraw of
// every note after an edit (target: under 8 ms); and one frame scrolling the grid at 120 fps
// (about 2,200 section sprites with their icons, the lines, notes and sustain bars): the
// engine's CPU work for one update and draw of the state (target: at most 2 ms), printed
// beside a plain GL batch of the quads the camera shows. Run from the release tree's folder
// with SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy where there is no display or sound
// card. Also the chart's file text of that chart (target: under 10 ms) and the automatic copy:
// the one-line text, stored and written to disk with its sync (target: under 20 ms). The
// edits: an added note, printed with its parts, the redraw and the backup (target: under
// 25 ms); a frame's note passes, the strum line's two and the mouse's (target: at most
// 0.5 ms), beside the same overlap tests over every drawn note; copySection and shiftNotes
// (target: under 50 ms each). And the file as the save dialog writes it: the text, the old
// file kept as ".bak", the new one written with its sync and renamed into place. The tab
// pages: the Song, Assets, Section and Note pages built (target: at most 20 ms), and "Swap
// Section" on a 200-note section with a redraw per note (target: at most 500 ms).
// The Events page on that chart with 500 events: an event added, saved and removed, each with
// its backup, and the work each does on the tempo map (tempo segments, section times, event
// lines and labels; target: at most 10 ms). And an added note on the largest charts: one at the
// note limit (30,000 notes, the most a play holds) and an 8 MB one (3,000 notes and long
// lyrics): the processor time of the game's thread for the edit's frame (the note, its redraw
// and backup, and the frame's update and draw; target: at most 25 ms, whatever the chart's
// size), with the chart text the frame wrote.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/support/EditorChart.h"
#include "bench/support/EngineFrame.h"
#include "bench/support/GameBench.h"
#include "bench/support/PlainQuadBatch.h"
#include "bench/support/SteppedGame.h"
#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/graphics/tile/NxDrawQuadsItem.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/math/NxPoint.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "platform/display/FileReference.h"
#include "platform/display/SharedObject.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "source/ChartWalk.h"
#include "source/ChartingState.h"
#include "source/MainMenuState.h"
#include "source/Note.h"
#include "source/PlayState.h"
#include "source/PlayerSettings.h"
#include "source/SectionRender.h"
#include "tests/nexus/GameHarness.h"
#include "tests/platform/display/OggFixture.h"
#include "ui/NxUITabMenu.h"

namespace {

using bench::kFrameMs;

bench::GLTarget& target() {
    static bench::GLTarget t(1280, 720);
    return t;
}

// The 3-minute instrumental of the chart "Bench", encoded once into a scratch folder of the
// build tree and listed in the songs library.
struct Instrumental {
    std::string folder = "editor-bench-" + std::to_string(getpid());
    Instrumental() {
        std::filesystem::create_directories(folder);
        const auto bytes = fixture::encodeOgg(180L * 8000, 8000, 1, [](long, int) { return 0.0f; });
        std::ofstream(folder + "/Inst.ogg", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        display::Assets::getLibrary("songs")->add("assets/songs/bench/Inst.ogg", folder + "/Inst.ogg",
                                                  display::AssetType::MUSIC);
    }
    ~Instrumental() { std::filesystem::remove_all(folder); }
};

struct Editor : bench::SteppedGame {
    Editor() {
        static bool loaded = false;
        if (!loaded) {
            loaded = true;
            std::filesystem::current_path(TUVOLO_BUILD_DIR);
            loadPackLibraries({"default", "shared", "songs"});
        }
        start(&MainMenuState::staticClass(), {{"antialiasing", true}, {"fpsCap", Int(120)}});
    }
    ~Editor() {
        if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
        ChartingState::_song = rt::Dynamic();
        ChartingState::leftIcon = ChartingState::rightIcon = nullptr;
        PlayState::SONG = rt::Dynamic();
    }

    Ref<ChartingState> enter() {
        PlayState::SONG = editorChartSong(10000);
        NxG::switchState(make<ChartingState>());
        frame();
        return ChartingState::instance.lock();
    }
};

Instrumental& instrumental() {
    static Instrumental inst;
    return inst;
}

void BM_EditorCreate(benchmark::State& state) {
    Editor editor;
    instrumental();
    editor.enter(); // the graphics it loads stay cached for the timed ones
    for (auto _ : state) {
        state.PauseTiming();
        NxG::switchState(make<MainMenuState>());
        editor.frame();
        PlayState::SONG = editorChartSong(10000);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        NxG::switchState(make<ChartingState>());
        editor.frame();
        const double ms = bench::msSince(start);
        state.SetIterationTime(ms / 1000);
        state.counters["sections"] = double(ChartingState::instance.lock()->sectionRenderes->length);
    }
}
BENCHMARK(BM_EditorCreate)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_UpdateGrid(benchmark::State& state) {
    Editor editor;
    instrumental();
    Ref<ChartingState> chart = editor.enter();
    rt::Dynamic firstNote = ChartingState::_song.get("notes").at(3).get("sectionNotes").at(0);
    Float time = firstNote.at(0).toFloat();
    for (auto _ : state) {
        // One edit between redraws, as the editor redraws after each.
        time += 1;
        firstNote.setAt(0, time);
        chart->updateGrid();
    }
    state.counters["notes"] = double(chart->curRenderedNotes->length);
}
BENCHMARK(BM_UpdateGrid)->Iterations(50)->Unit(benchmark::kMillisecond);

// One update and draw of the editor on its camera with the camera moved down the grid by one
// frame of a song playing, timed apart from the stage's render into the GL target.
struct EngineFrame {
    Editor& editor;
    Ref<ChartingState> chart;
    double passesMicros = 0;
    int64_t frames = 0;

    void frame() {
        const double start = bench::threadCpuMicros();
        NxG::camera->scroll->set_y(NxG::camera->scroll->y + kFrameMs);
        passesMicros += bench::threadCpuMicros() - start;
        passesMicros += bench::enginePasses(*chart, kFrameMs);
        ++frames;
        glBindFramebuffer(GL_FRAMEBUFFER, target().fbo);
        editor.harness.stage->render();
        glFinish();
    }

    bench::QuadScene quads() const { return bench::cameraQuads(); }
};

void BM_ScrollFrame(benchmark::State& state) {
    if (!target().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    Editor editor;
    instrumental();
    EngineFrame engine{editor, editor.enter()};
    NxG::camera->scroll->set_y(20000);
    bench::againstPlainBatch(state, target(), engine);
    state.counters["sections"] = double(engine.chart->sectionRenderes->length);
    state.counters["notes"] = double(engine.chart->curRenderedNotes->length);
}
BENCHMARK(BM_ScrollFrame)->Iterations(240)->Unit(benchmark::kMicrosecond);

void BM_ChartText(benchmark::State& state) {
    const rt::Dynamic song = editorChartSong(10000);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = ChartingState::chartText(song, true);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ChartText)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_Autosave(benchmark::State& state) {
    Editor editor;
    instrumental();
    Ref<ChartingState> chart = editor.enter();
    // The store writes only a changed record, so each round edits the chart as an edit would.
    Float speed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        speed += 0.01;
        ChartingState::_song.set("speed", speed);
        state.ResumeTiming();
        chart->autosaveSong();
    }
}
BENCHMARK(BM_Autosave)->Iterations(20)->Unit(benchmark::kMillisecond);

// The editor past its fifth frame (the tempo segments rebuilt), music paused.
Ref<ChartingState> settledEditor(Editor& editor) {
    Ref<ChartingState> chart = editor.enter();
    for (int i = 0; i < 6; ++i)
        editor.frame();
    return chart;
}

void BM_AddNote(benchmark::State& state) {
    Editor editor;
    instrumental();
    Ref<ChartingState> chart = settledEditor(editor);
    double redraw = 0, backup = 0;
    int64_t count = 0;
    Float y = 50000;
    for (auto _ : state) {
        y += 10;
        chart->dummyArrow->set_y(y);
        const auto start = std::chrono::steady_clock::now();
        chart->addNote();
        state.SetIterationTime(bench::msSince(start) / 1000);
        state.PauseTiming();
        auto part = std::chrono::steady_clock::now();
        chart->updateGrid();
        redraw += bench::msSince(part);
        part = std::chrono::steady_clock::now();
        chart->autosaveSong();
        backup += bench::msSince(part);
        ++count;
        state.ResumeTiming();
    }
    state.counters["redraw_ms"] = count ? redraw / double(count) : 0;
    state.counters["backup_ms"] = count ? backup / double(count) : 0;
    state.counters["notes"] = double(chart->curRenderedNotes->length);
}
BENCHMARK(BM_AddNote)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The strum line and the mouse over a stretch of dense notes, music paused: the three note
// passes of a frame against the same overlap tests over every drawn note.
void BM_NotePasses(benchmark::State& state) {
    Editor editor;
    instrumental();
    Ref<ChartingState> chart = settledEditor(editor);
    chart->strumLine->set_y(80000);
    NxG::mouse->x = 100;
    NxG::mouse->y = 80010;
    size_t found = 0;
    for (auto _ : state) {
        found = chart->notesAtStrumLine().size() + chart->notesAtStrumLine().size();
        found += chart->notesUnderMouse().size();
        benchmark::DoNotOptimize(found);
    }
    const auto start = std::chrono::steady_clock::now();
    size_t plain = 0;
    const int rounds = 20;
    for (int r = 0; r < rounds; ++r)
        for (const Ref<Note>& note : *chart->curRenderedNotes->members) {
            plain += note->overlaps(chart->strumLine) ? 2 : 0;
            plain += NxG::mouse->overlaps(note) ? 1 : 0;
        }
    benchmark::DoNotOptimize(plain);
    state.counters["plain_us"] = bench::msSince(start) * 1000 / rounds;
    state.counters["found"] = double(found);
    state.counters["notes"] = double(chart->curRenderedNotes->length);
}
BENCHMARK(BM_NotePasses)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_CopySection(benchmark::State& state) {
    Editor editor;
    instrumental();
    Ref<ChartingState> chart = settledEditor(editor);
    chart->curSection = 40;
    chart->lastUpdatedSection = ChartingState::_song.get("notes").at(40);
    for (auto _ : state)
        chart->copySection(1);
}
BENCHMARK(BM_CopySection)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ShiftNotes(benchmark::State& state) {
    Editor editor;
    instrumental();
    Ref<ChartingState> chart = settledEditor(editor);
    chart->currentBPM = 150;
    for (auto _ : state)
        chart->shiftNotes(0, 1, 0);
    state.counters["sections"] = double(ChartingState::_song.get("notes").size());
}
BENCHMARK(BM_ShiftNotes)->Iterations(10)->Unit(benchmark::kMillisecond);

// 500 events on the 10,000-note chart: every second beat a tempo change (at the chart's
// tempo, so the sections keep their places) or a scroll-speed change.
void addBenchEvents(const rt::Dynamic& song) {
    rt::Dynamic events = song.get("eventObjects");
    for (int i = 1; i < 500; ++i) {
        rt::Dynamic event = rt::Dynamic::record();
        event.set("name", "event " + std::to_string(i));
        event.set("position", Float(2 * i));
        event.set("value", i % 2 ? rt::Dynamic(Int(150)) : rt::Dynamic(1.5));
        event.set("type", i % 2 ? "BPM Change" : "Scroll Speed Change");
        events.push(event);
    }
}

void BM_EventEdit(benchmark::State& state) {
    Editor editor;
    instrumental();
    PlayState::SONG = editorChartSong(10000);
    addBenchEvents(PlayState::SONG);
    NxG::switchState(make<ChartingState>());
    editor.frame();
    Ref<ChartingState> chart = ChartingState::instance.lock();
    for (int i = 0; i < 6; ++i)
        editor.frame();
    double add = 0, save = 0, remove = 0, tempo = 0;
    int64_t count = 0;
    Float beat = 1;
    for (auto _ : state) {
        // A beat between two events, so each add is a new event in the middle of the list.
        beat += 2;
        chart->curDecimalBeat = beat + 0.5;
        auto start = std::chrono::steady_clock::now();
        chart->addEvent();
        add += bench::msSince(start);
        chart->savedValue = "150";
        start = std::chrono::steady_clock::now();
        chart->saveEvent();
        save += bench::msSince(start);
        start = std::chrono::steady_clock::now();
        chart->removeEvent();
        const double removed = bench::msSince(start);
        remove += removed;
        state.SetIterationTime(removed / 1000);
        start = std::chrono::steady_clock::now();
        chart->eventsChanged();
        tempo += bench::msSince(start);

        ++count;
    }
    state.counters["add_ms"] = count ? add / double(count) : 0;
    state.counters["save_ms"] = count ? save / double(count) : 0;
    state.counters["remove_ms"] = count ? remove / double(count) : 0;
    state.counters["tempo_ms"] = count ? tempo / double(count) : 0;
    state.counters["events"] = double(ChartingState::_song.get("eventObjects").size());
    state.counters["notes"] = double(chart->curRenderedNotes->length);
}
BENCHMARK(BM_EventEdit)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_SaveFile(benchmark::State& state) {
    const rt::Dynamic song = editorChartSong(10000);
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / ("tuvolo-bench-save-" + std::to_string(getpid()) + ".json");
    for (auto _ : state) {
        const std::string failed =
            display::FileReference::writeKeepingBackup(target, ChartingState::chartText(song, true));
        if (!failed.empty()) state.SkipWithError(failed.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    std::filesystem::remove(target.string() + ".bak", ignored);
}
BENCHMARK(BM_SaveFile)->Iterations(20)->Unit(benchmark::kMillisecond);

// The four tab pages built over again into a fresh tab box, as create builds them: the
// widgets, the four name lists read, the camera target (target: at most 20 ms).
void BM_BuildPages(benchmark::State& state) {
    Editor editor;
    instrumental();
    Ref<ChartingState> chart = settledEditor(editor);
    for (auto _ : state) {
        state.PauseTiming();
        chart->UI_box = make<NxUITabMenu>(std::vector<NxUITabMenu::Tab>{{"Song", "Song Data"},
                                                                        {"Section", "Section Data"},
                                                                        {"Note", "Note Data"},
                                                                        {"Assets", "Assets"}},
                                          true);
        if (chart->camFollow) chart->remove(chart->camFollow, true);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        chart->addSongUI();
        chart->addSectionUI();
        chart->addNoteUI();
        state.SetIterationTime(bench::msSince(start) / 1000);
    }
}
BENCHMARK(BM_BuildPages)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// "Swap Section" on a section of 200 notes in a chart of 10,000, redrawing the grid after each
// note (target: at most 500 ms).
void BM_SwapSection(benchmark::State& state) {
    Editor editor;
    instrumental();
    PlayState::SONG = editorChartSong(10000 - 200 + 16);
    const rt::Dynamic section = PlayState::SONG.get("notes").at(10);
    rt::Dynamic notes = rt::Dynamic::array();
    const Float start = section.get("startTime").toFloat();
    for (int n = 0; n < 200; ++n)
        notes.push(rt::Dynamic::array({start + n * 8.0, Int(n % 8), 0.0}));
    section.set("sectionNotes", notes);
    NxG::switchState(make<ChartingState>());
    editor.frame();
    Ref<ChartingState> chart = ChartingState::instance.lock();
    for (int i = 0; i < 6; ++i)
        editor.frame();
    chart->lastUpdatedSection = section;
    Int redraws = 0;
    for (auto _ : state) {
        const Int before = chart->gridRedraws;
        chart->swapSection();
        redraws = chart->gridRedraws - before;
    }
    state.counters["redraws"] = double(redraws);
    state.counters["notes"] = double(chart->curRenderedNotes->length);
}
BENCHMARK(BM_SwapSection)->Iterations(5)->Unit(benchmark::kMillisecond);

// Lyrics of about that many bytes: lines of words, as a chart author pastes a song's text.
std::string benchLyrics(size_t bytes) {
    const std::string line = "la la la, the night is long and the beat goes on\n";
    std::string lyrics;
    lyrics.reserve(bytes + line.size());
    while (lyrics.size() < bytes)
        lyrics += line;
    return lyrics;
}

// An added note a frame on the largest charts the editor keeps a copy of: at the note limit,
// and 8 MB of text (3,000 notes, the rest lyrics, near the copy's bound). Each edit's frame is
// timed in processor time of the game's thread, the edit (the note, its redraw and backup)
// apart; the save writer's write of the copy is let end between two edits, as an author's pace
// lets it.
void BM_AddNoteLargestCharts(benchmark::State& state) {
    Editor editor;
    instrumental();
    const bool lyrics = state.range(0) == 1;
    rt::Dynamic song = editorChartSong(lyrics ? 3000 : int(ChartWalk::maxNotes));
    if (lyrics) song.set("lyrics", benchLyrics(8'000'000));
    PlayState::SONG = song;
    NxG::switchState(make<ChartingState>());
    editor.frame();
    Ref<ChartingState> chart = ChartingState::instance.lock();
    for (int i = 0; i < 16; ++i)
        editor.frame();
    double edits = 0, worst = 0;
    std::uint64_t written = 0;
    int64_t count = 0;
    Float y = 20000;
    for (auto _ : state) {
        y += 10;
        chart->dummyArrow->set_y(y);
        const std::uint64_t bytes = rt::Json::bytesWritten();
        const double start = bench::threadCpuMicros();
        chart->addNote();
        const double edit = bench::threadCpuMicros() - start;
        editor.frame();
        const double frame = bench::threadCpuMicros() - start;
        written += rt::Json::bytesWritten() - bytes;
        state.SetIterationTime(frame / 1e6);
        edits += edit;
        worst = std::max(worst, frame);
        ++count;
        state.PauseTiming();
        if (!display::SharedObject::waitForWrites()) state.SkipWithError("the copy's write did not end");
        state.ResumeTiming();
    }
    // Of an edit: the grid's redraw, and the backup (the chart read against the texts kept, the
    // changed ones written, the store handed over), each alone.
    double redraw = 0, backup = 0;
    for (int i = 0; i < 10; ++i) {
        double start = bench::threadCpuMicros();
        chart->updateGrid();
        redraw += bench::threadCpuMicros() - start;
        start = bench::threadCpuMicros();
        chart->autosaveSong();
        backup += bench::threadCpuMicros() - start;
        display::SharedObject::waitForWrites();
    }
    state.counters["redraw_ms"] = redraw / 10 / 1000;
    state.counters["backup_ms"] = backup / 10 / 1000;
    state.counters["edit_ms"] = count ? edits / double(count) / 1000 : 0;
    state.counters["worst_ms"] = worst / 1000;
    state.counters["written"] = count ? double(written) / double(count) : 0;
    state.counters["copy_mb"] = double(chart->writtenChart(false).size()) / 1e6;
    state.counters["lyrics"] = lyrics ? 1 : 0;
}
BENCHMARK(BM_AddNoteLargestCharts)
    ->ArgName("chart")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

class Reporter : public bench::LineReporter {
    std::string summary(const Run& r) const override {
        const std::string name = r.run_name.function_name;
        if (name == "BM_EditorCreate")
            return format("editor create, warm, 10,000 notes, 3-minute instrumental, %.0f section sprites: "
                          "%.0f ms (target: under 300 ms)",
                          r.counters.at("sections").value, r.GetAdjustedRealTime());
        if (name == "BM_UpdateGrid")
            return format("updateGrid of %.0f notes after one edit: %.2f ms CPU (target: under 8 ms)",
                          r.counters.at("notes").value, r.GetAdjustedCPUTime());
        if (name == "BM_ChartText")
            return format("chart file text of 10,000 notes (%.0f bytes): %.2f ms (target: under 10 ms)",
                          r.counters.at("bytes").value, r.GetAdjustedRealTime());
        if (name == "BM_Autosave")
            return format("autosave of 10,000 notes (text, store, write with sync): %.2f ms (target: under "
                          "20 ms)",
                          r.GetAdjustedRealTime());
        if (name == "BM_AddNote")
            return format("an added note on %.0f notes: %.2f ms, %.2f ms CPU (target: under 25 ms), of it "
                          "the redraw %.2f ms and the backup %.2f ms",
                          r.counters.at("notes").value, r.GetAdjustedRealTime(), r.GetAdjustedCPUTime(),
                          r.counters.at("redraw_ms").value, r.counters.at("backup_ms").value);
        if (name == "BM_AddNoteLargestCharts")
            return format(
                "an added note on %s (a %.1f MB copy): the edit's frame %.2f ms of the game thread's "
                "processor time, at most %.2f ms (target: at most 25 ms), of it the note with its "
                "redraw and backup %.2f ms (alone: the redraw %.2f ms, the backup %.2f ms); %.0f bytes "
                "of chart text written",
                r.counters.at("lyrics").value > 0 ? "3,000 notes and long lyrics"
                                                  : "30,000 notes, the note limit",
                r.counters.at("copy_mb").value, r.GetAdjustedRealTime(), r.counters.at("worst_ms").value,
                r.counters.at("edit_ms").value, r.counters.at("redraw_ms").value,
                r.counters.at("backup_ms").value, r.counters.at("written").value);
        if (name == "BM_NotePasses")
            return format("a frame's note passes over %.0f notes (%.0f found): %.1f us CPU (target: at "
                          "most 500 us); the same tests over every drawn note %.0f us",
                          r.counters.at("notes").value, r.counters.at("found").value, r.GetAdjustedCPUTime(),
                          r.counters.at("plain_us").value);
        if (name == "BM_CopySection" || name == "BM_ShiftNotes")
            return format("%s on 10,000 notes, with its redraw and backup: %.2f ms, %.2f ms CPU (target: "
                          "under 50 ms)",
                          name == "BM_CopySection" ? "copySection" : "shiftNotes by a step",
                          r.GetAdjustedRealTime(), r.GetAdjustedCPUTime());
        if (name == "BM_BuildPages")
            return format("the Song, Assets, Section and Note pages built, name lists read: %.2f ms "
                          "(target: at most 20 ms)",
                          r.GetAdjustedRealTime());
        if (name == "BM_SwapSection")
            return format("Swap Section on 200 notes of %.0f drawn, %.0f redraws: %.1f ms, %.1f ms CPU "
                          "(target: at most 500 ms)",
                          r.counters.at("notes").value, r.counters.at("redraws").value,
                          r.GetAdjustedRealTime(), r.GetAdjustedCPUTime());
        if (name == "BM_EventEdit")
            return format("an event added, saved and removed on %.0f events and %.0f notes, each with its "
                          "backup: %.2f, %.2f and %.2f ms; of each, the tempo segments, section times, "
                          "event lines and labels %.2f ms (target: at most 10 ms)",
                          r.counters.at("events").value, r.counters.at("notes").value,
                          r.counters.at("add_ms").value, r.counters.at("save_ms").value,
                          r.counters.at("remove_ms").value, r.counters.at("tempo_ms").value);
        if (name == "BM_SaveFile")
            return format("chart file of 10,000 notes saved (text, old file kept, write with sync): "
                          "%.2f ms",
                          r.GetAdjustedRealTime());
        if (name == "BM_ScrollFrame")
            return format("scrolling frame over %.0f section sprites and %.0f notes: engine update and draw "
                          "%.0f us (target: at most 2,000 us), %.0f quads on screen; plain GL batch of the "
                          "same quads %.0f us CPU, engine frame with its render %.0f us",
                          r.counters.at("sections").value, r.counters.at("notes").value,
                          r.counters.at("passes_us").value, r.counters.at("quads").value,
                          r.counters.at("plain_us").value, r.counters.at("ours_us").value);
        return {};
    }
};

} // namespace

int main(int argc, char** argv) {
    // Saves (the editor binds the settings store, the autosave writes it) go to a scratch folder.
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);
    Reporter reporter;
    bench::runAndSummarize(&argc, argv, reporter);
    std::filesystem::remove_all(saves);
    return 0;
}
