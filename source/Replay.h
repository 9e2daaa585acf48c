#pragma once
// A replay: the settings one finished play ran with and the player's hit results, written as
// a JSON file into "assets/replays/" at the song end and read back by the replay menu.
//
// The record `replay` is untyped and read by key; a fresh Replay holds the defaults
// (song "No Song Found", version "1.2", normal difficulty). Reading never fails: a missing,
// oversized or broken file leaves the record as it was, with a trace line.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/Reflect.h"
#include "source/Analysis.h"

class Replay : public rt::Object {
    RT_CLASS(Replay)

    static std::string version; // "1.2"

    std::string path; // file name inside the replays folder, no folder part
    rt::Dynamic replay;

    // What the clock gives: milliseconds since 1970-01-01 UTC, and the same moment as local
    // "%Y-%m-%d %H:%M:%S" text.
    struct Moment {
        std::int64_t epochMs = 0;
        std::string local;
    };
    // The one source of time and date for timestamps and file names; tests pin it.
    static std::function<Moment()> clock;
    static Moment systemMoment();

    // A replay of a long song is a few hundred kilobytes, of the densest playable chart some
    // megabytes, and reading one costs some 30 times its size in memory; anything larger is
    // refused before reading, and never written, so what is written can always be read back.
    static constexpr std::uintmax_t maxFileBytes = std::uintmax_t(8) << 20;
    // Bytes of replay files read into records so far, for the tests' bound on the menu's work.
    static std::uintmax_t bytesParsed;

    void construct(std::string path);

    static Ref<Replay> LoadReplay(const std::string& path);

    // Hands the play to the save writer's thread for "assets/replays/replay-<song>-time<ms>.veskReplay"
    // under the working directory (the folder must be there), takes the text as the file holds it
    // into `replay` and sets its "ana" to analysis. A write that fails is traced by the writer;
    // a text that cannot be made (past maxFileBytes) is traced and leaves this replay as it was.
    // The song's end goes on at once.
    void SaveReplay(rt::Array notes, std::vector<std::string> judgements, Ref<Analysis> analysis);

    void LoadFromJSON();

    // The song's name as it may stand in a file name: path separators, control characters,
    // leading dots and the characters desktop file systems refuse (:*?"<>|) become "_", so
    // the file stays inside the replays folder, and a long title is cut on a character's
    // boundary to maxNamePartBytes, so the whole name (and its temporary) fits a file name's
    // 255 bytes.
    static std::string fileNamePart(const std::string& song);
    static constexpr std::size_t maxNamePartBytes = 160;

private:
    // Takes a replay's JSON text into `replay`; why it cannot, or empty.
    std::string takeJson(const std::string& text);
};
