#pragma once
// A large chart in the editor's layout for the loading and note benchmarks: sections of 16
// steps at 150 BPM with 16 notes each, every fourth a hold of three steps, lanes 0 to 7, the
// side switching every section, every key of the format.

#include "runtime/Dynamic.h"

// The "song" record of such a chart with noteCount notes.
inline rt::Dynamic editorChartSong(int noteCount) {
    constexpr int perSection = 16;
    constexpr double sectionMs = 1600;
    rt::Dynamic sections = rt::Dynamic::array();
    const int sectionCount = (noteCount + perSection - 1) / perSection;
    for (int s = 0; s < sectionCount; ++s) {
        rt::Dynamic notes = rt::Dynamic::array();
        for (int n = 0; n < perSection && s * perSection + n < noteCount; ++n) {
            const double time = s * sectionMs + n * sectionMs / perSection + 0.25;
            notes.push(rt::Dynamic::array({time, Int((s + n) % 8), n % 4 == 0 ? 300.0 : 0.0}));
        }
        rt::Dynamic section = rt::Dynamic::record();
        section.set("sectionNotes", notes);
        section.set("lengthInSteps", Int(16));
        section.set("mustHitSection", s % 2 == 0);
        section.set("altAnim", false);
        section.set("bpm", Int(150));
        section.set("changeBPM", false);
        section.set("typeOfSection", Int(0));
        section.set("startTime", s * sectionMs);
        section.set("endTime", s + 1 == sectionCount ? rt::Dynamic() : rt::Dynamic((s + 1) * sectionMs));
        sections.push(section);
    }
    rt::Dynamic event = rt::Dynamic::record();
    event.set("name", "Init BPM");
    event.set("position", Int(0));
    event.set("value", Int(150));
    event.set("type", "BPM Change");
    rt::Dynamic song = rt::Dynamic::record();
    song.set("song", "Bench");
    song.set("bpm", Int(150));
    song.set("speed", 2.5);
    song.set("needsVoices", true);
    song.set("player1", "bf");
    song.set("player2", "dad");
    song.set("gfVersion", "gf");
    song.set("noteStyle", "normal");
    song.set("stage", "stage");
    song.set("validScore", false);
    song.set("chartVersion", "2");
    song.set("notes", sections);
    song.set("eventObjects", rt::Dynamic::array({event}));
    return song;
}
