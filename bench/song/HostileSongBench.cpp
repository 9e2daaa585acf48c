// The per-frame and per-file work of hostile songs, each beside the walk it replaced:
// - replay playback's look-ups of 20 live notes in a replay of 1,000,000 entries (one frame):
//   the walk over every entry per note against the index (built once, outside the frame);
// - the scroll speed of a frame over 200,000 "Scroll Speed Change" events: the scan of every
//   event by reflection against the track by position;
// - the tempo segment of a frame over 200,000 segments: the walk against the search;
// - a 175-byte chart of one hold of 2,000,000 steps refused before anything is built (it was
//   built as one sprite per step);
// - a replay at the size cap read whole, which the replay menu did on entry and again on every
//   highlight move, and now on entry only.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/Reflect.h"
#include "source/Event.h"
#include "source/PlayableChart.h"
#include "source/Replay.h"
#include "source/ReplayIndex.h"
#include "source/ScrollSpeedTrack.h"
#include "source/SegmentSearch.h"
#include "source/TimingStruct.h"

namespace {

void quiet() {
    static const bool done = [] {
        rt::setTraceSink([](const std::string&) {});
        return true;
    }();
    (void)done;
}

const rt::Dynamic& bigReplayNotes() {
    static const rt::Dynamic notes = [] {
        rt::Dynamic list = rt::Dynamic::array();
        for (int i = 0; i < 1000000; ++i)
            list.push(rt::Dynamic::array({Float(i) * 2.8 + 0.1, Float(0), Int(i % 4), Float(-3.25)}));
        return list;
    }();
    return notes;
}

Int walkLookUp(const rt::Dynamic& songNotes, Float time) {
    const Float wanted = ReplayIndex::fileTime(time);
    for (size_t i = 0; i < songNotes.size(); ++i) {
        rt::Dynamic entry = songNotes.at(i);
        if (!entry.isArray() || entry.size() == 0 || !entry.at(0).isNumber()) continue;
        if (ReplayIndex::fileTime(entry.at(0).toFloat()) == wanted) return Int(i);
    }
    return -1;
}

// Twenty live notes near the end of the song: the walk reaches them last.
void BM_ReplayFrame_Walk(benchmark::State& state) {
    const rt::Dynamic& notes = bigReplayNotes();
    for (auto _ : state)
        for (int n = 0; n < 20; ++n)
            benchmark::DoNotOptimize(walkLookUp(notes, Float(999900 + n) * 2.8 + 0.1));
}
BENCHMARK(BM_ReplayFrame_Walk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplayFrame_Index(benchmark::State& state) {
    const ReplayIndex index(bigReplayNotes());
    for (auto _ : state)
        for (int n = 0; n < 20; ++n)
            benchmark::DoNotOptimize(index.find(Float(999900 + n) * 2.8 + 0.1));
}
BENCHMARK(BM_ReplayFrame_Index)->Unit(benchmark::kMicrosecond);

void BM_ReplayIndex_Build(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplayIndex(bigReplayNotes()).find(0.1));
}
BENCHMARK(BM_ReplayIndex_Build)->Unit(benchmark::kMillisecond)->Iterations(3);

const rt::Dynamic& speedEvents() {
    static const rt::Dynamic events = [] {
        rt::Dynamic list = rt::Dynamic::array();
        for (int i = 0; i < 200000; ++i)
            list.push(
                rt::Dynamic(make<Event>("e", Float(i) / 8, rt::Dynamic(1 + i % 3), "Scroll Speed Change")));
        return list;
    }();
    return events;
}

void BM_SpeedFrame_Scan(benchmark::State& state) {
    const rt::Dynamic& events = speedEvents();
    Float beat = 10;
    for (auto _ : state) {
        Float speed = 1;
        for (size_t i = 0; i < events.size(); ++i) {
            rt::Dynamic event = events.at(i);
            if (rt::Reflect::getProperty(event, "type").toString() == "Scroll Speed Change" &&
                rt::Reflect::getProperty(event, "position").toFloat() < beat)
                speed = rt::Reflect::getProperty(event, "value").toFloat();
        }
        benchmark::DoNotOptimize(speed);
        beat += 0.016;
    }
}
BENCHMARK(BM_SpeedFrame_Scan)->Unit(benchmark::kMillisecond);

void BM_SpeedFrame_Track(benchmark::State& state) {
    ScrollSpeedTrack track(speedEvents());
    Float beat = 10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(track.speedAt(beat));
        beat += 0.016;
    }
}
BENCHMARK(BM_SpeedFrame_Track)->Unit(benchmark::kMicrosecond);

void segments() {
    if (TimingStruct::AllTimings.size() == 200000) return;
    TimingStruct::clearTimings();
    auto& all = TimingStruct::AllTimings;
    for (int i = 0; i < 200000; ++i) {
        TimingStruct::addTiming(Float(i) / 4, 100 + i % 7, -1, 0);
        if (all.size() < 2) continue;
        auto& previous = all[all.size() - 2];
        previous->endBeat = Float(i) / 4;
        previous->length = (previous->endBeat - previous->startBeat) / (previous->bpm / 60);
        all.back()->startTime = previous->startTime + previous->length;
    }
}

void BM_TempoFrame_Walk(benchmark::State& state) {
    quiet();
    segments();
    Float ms = 1e6;
    for (auto _ : state) {
        Ref<TimingStruct> found;
        for (const auto& segment : TimingStruct::AllTimings)
            if (segment->startTime * 1000 <= ms && ms < (segment->startTime + segment->length) * 1000) {
                found = segment;
                break;
            }
        benchmark::DoNotOptimize(found);
        ms += 8.3;
    }
}
BENCHMARK(BM_TempoFrame_Walk)->Unit(benchmark::kMillisecond);

void BM_TempoFrame_Search(benchmark::State& state) {
    quiet();
    segments();
    Float ms = 1e6;
    TimingStruct::getTimingAtTimestamp(ms);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TimingStruct::getTimingAtTimestamp(ms));
        ms += 8.3;
    }
}
BENCHMARK(BM_TempoFrame_Search)->Unit(benchmark::kMicrosecond);

void BM_HugeHold_Refused(benchmark::State& state) {
    quiet();
    const rt::Dynamic song = rt::Json::parse(
        R"({"song": "T", "bpm": 100, "notes": [{"mustHitSection": true, "sectionNotes": [[1000, 4, 2e8]]}]})");
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayableChart::refusal(song));
}
BENCHMARK(BM_HugeHold_Refused)->Unit(benchmark::kMicrosecond);

// A replay just under the cap, in a scratch replays folder.
void BM_ReplayAtTheCap_Read(benchmark::State& state) {
    quiet();
    static const std::string name = [] {
        char pattern[] = "/tmp/tuvolo-bench-replay-XXXXXX";
        const char* dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
        std::filesystem::create_directories("assets/replays");
        rt::Dynamic notes = rt::Dynamic::array();
        rt::Dynamic record = rt::Dynamic::record();
        record.set("songName", "Big");
        record.set("songNotes", notes);
        auto fill = [&](int from, int to) {
            for (int i = from; i < to; ++i)
                notes.push(
                    rt::Dynamic::array({Float(i) * 115.384615384615, Float(0), Int(i % 4), Float(-3.25)}));
        };
        fill(0, 1000);
        const double perEntry = double(rt::Json::stringify(record, std::string(), 15).size()) / 1000;
        fill(1000, int(double(Replay::maxFileBytes) * 0.97 / perEntry));
        std::ofstream("assets/replays/big.veskReplay") << rt::Json::stringify(record, std::string(), 15);
        return std::string("big.veskReplay");
    }();
    for (auto _ : state)
        benchmark::DoNotOptimize(Replay::LoadReplay(name));
    state.counters["bytes"] = double(std::filesystem::file_size("assets/replays/" + name));
}
BENCHMARK(BM_ReplayAtTheCap_Read)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
