// Sections: defaults and clock, file names, writing, reading.

#include "source/Replay.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <utility>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "platform/display/SaveWriter.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/Text.h"
#include "source/Conductor.h"
#include "source/PlayState.h"
#include "source/PlayStateChangeables.h"
#include "source/VeskEngineData.h"

namespace fs = std::filesystem;

std::string Replay::version = "1.2";
// Source of the time for new records and saved file names. It can be replaced, for instance by a
// fixed moment.
std::function<Replay::Moment()> Replay::clock = &Replay::systemMoment;
// Running total of the text handed to takeJson, added before parsing, so text that fails to parse
// counts too.
std::uintmax_t Replay::bytesParsed = 0;

namespace {

const char* const kFolder = "assets/replays/";

// Values read from a file reach the log as a short prefix only.
std::string clipped(const rt::Dynamic& value) {
    std::string text = value.toString();
    return text.size() > 64 ? text.substr(0, 64) + "..." : text;
}

// The whole file, or an error text. The size is checked before anything is allocated.
std::optional<std::string> readBounded(const fs::path& file, std::string& error) {
    std::error_code ec;
    // The error_code form reports a missing file as text instead of throwing.
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) {
        error = "Cannot read " + file.string() + ": " + ec.message();
        return std::nullopt;
    }
    if (size > Replay::maxFileBytes) {
        error = "Cannot read " + file.string() + ": larger than " + std::to_string(Replay::maxFileBytes) +
                " bytes";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    if (in) in.read(text.data(), static_cast<std::streamsize>(size));
    // The byte count catches a file that shrank after its size was taken. An empty file passes
    // here with empty text and is left to the JSON parser.
    if (!in || in.gcount() != static_cast<std::streamsize>(size)) {
        error = "Cannot read " + file.string();
        return std::nullopt;
    }
    return text;
}

} // namespace

// ---- defaults and clock ----

Replay::Moment Replay::systemMoment() {
    const auto now = std::chrono::system_clock::now();
    Moment moment;
    moment.epochMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    char text[32] = "";
    // If the local time cannot be had, the text stays empty; epochMs does not depend on it.
    if (localtime_r(&seconds, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    moment.local = text;
    return moment;
}

// Fills in the same keys that SaveReplay writes, so a Replay whose load fails still answers each
// of them with a default.
void Replay::construct(std::string path_) {
    path = std::move(path_);
    replay = rt::Dynamic::record();
    replay.set("timestamp", clock().local);
    replay.set("noteSpeed", Float(1.5));
    replay.set("replayGameVer", version);
    replay.set("songNotes", rt::Dynamic::array());
    replay.set("sf", Conductor::safeFrames);
    replay.set("sm", false);
    replay.set("ana", make<Analysis>());
    replay.set("isDownscroll", false);
    replay.set("botplay", false);
    replay.set("chartPath", "");
    replay.set("songDiff", Int(1));
    replay.set("songName", "No Song Found");
    replay.set("songJudgements", rt::Dynamic::array());
}

// ---- file names ----

std::string Replay::fileNamePart(const std::string& song) {
    // Bytes are replaced one for one, and dots only at the start: "..a/b?" becomes "__a_b_", while
    // the dot in "a.b" stays. Bytes from 0x80 up are kept, so UTF-8 titles survive. The cut to the
    // length limit comes last.
    std::string part = song;
    bool leading = true;
    for (char& c : part) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (leading && c == '.') {
            c = '_';
            continue;
        }
        leading = false;
        if (u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c)) c = '_';
    }
    return rt::cutAtCharacter(std::move(part), maxNamePartBytes);
}

// ---- writing ----

void Replay::SaveReplay(rt::Array notes, std::vector<std::string> judgements, Ref<Analysis> analysis) {
    const rt::Dynamic chartPath = PlayState::isSM
                                      ? rt::Dynamic(PlayState::pathToSm.value_or("null") + "/converted.json")
                                      : rt::Dynamic("");

    const rt::Dynamic scrollSpeed = VeskEngineData::setting("scrollSpeed");
    // Only a setting above 1 overrides the chart: 1.2 is saved as 1.2, while 1 or an absent
    // setting saves the chart's own "speed".
    const rt::Dynamic noteSpeed = !scrollSpeed.isNull() && scrollSpeed.toFloat() > 1
                                      ? rt::Dynamic(scrollSpeed.toFloat())
                                      : PlayState::SONG.get("speed");

    const std::string song = PlayState::SONG.get("song").toString();
    // Read once, so the timestamp in the record and the number in the file name are the same
    // moment.
    const Moment moment = clock();

    rt::Dynamic record = rt::Dynamic::record();
    record.set("timestamp", moment.local);
    record.set("noteSpeed", noteSpeed);
    record.set("replayGameVer", version);
    record.set("songNotes", rt::Dynamic::array(std::move(notes)));
    record.set("sf", Conductor::safeFrames);
    record.set("sm", PlayState::isSM);
    record.set("ana", analysis);
    record.set("isDownscroll", VeskEngineData::setting("downscroll"));
    record.set("botplay", PlayStateChangeables::botPlay);
    record.set("chartPath", chartPath);
    record.set("songDiff", PlayState::storyDifficulty);
    record.set("songName", song);
    record.set("songJudgements", rt::toDynamic(judgements));

    // Song "a/b" at epochMs 5 gives "replay-a_b-time5.veskReplay". The record keeps the title as
    // it is; only the name is altered.
    const std::string name =
        "replay-" + fileNamePart(song) + "-time" + std::to_string(moment.epochMs) + ".veskReplay";
    std::string text;
    try {
        // This failure and the size check below return before path and replay are touched, so the
        // object keeps what it held.
        text = rt::Json::stringify(record, std::string(), 15);
    } catch (const rt::Error& e) {
        TRACE("Could not save the replay ", name, ": ", e.what());
        return;
    }
    // The same limit readBounded applies, so a replay too large to be loaded again is not written.
    if (text.size() > maxFileBytes) {
        TRACE("Could not save the replay ", name, ": larger than ", std::to_string(maxFileBytes), " bytes");
        return;
    }
    // Written by the save writer's thread, so that the song's end waits on no disk; a write that
    // fails is traced there. The replay is the text written, as reading the file back gives it.
    // Named from the working directory now: the writer's thread may write it after a change.
    std::error_code ec;
    const fs::path file = fs::current_path(ec) / kFolder / name;
    display::SaveWriter::instance().write(file, std::make_shared<const rt::SerialText>(text), {false, false});
    // The bare name, without the folder: LoadFromJSON looks it up in the replays folder and
    // refuses a path with separators.
    path = name;
    if (const std::string error = takeJson(text); !error.empty()) TRACE("failed!\n", error);
    // Parsing left plain data under "ana"; the caller's Analysis object is put back in its place.
    if (replay.isRecord()) replay.set("ana", analysis);
}

// ---- reading ----

void Replay::LoadFromJSON() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    std::string folder = cwd.string();
    // A working directory such as "/" already ends in a separator and gets no second one. This
    // string serves the messages only; the file is opened through the canonical path below.
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
    folder += kFolder;
    TRACE("loading ", folder, path, " replay...");

    std::string error;
    std::optional<std::string> text;
    // The name comes from a folder listing or a caller: it must name a file in the folder itself,
    // links included.
    const bool plainName = !path.empty() && path != "." && path != ".." &&
                           path.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
    if (!plainName) {
        error = "Not a replay file name: " + clipped(path);
    } else {
        const fs::path inside = fs::canonical(cwd / "assets" / "replays", ec);
        // Both paths are canonical, so the parent comparison below is between real locations: a
        // link in the folder that points to a file elsewhere resolves to another parent and is
        // refused. canonical needs an existing file, so a missing one is reported through ec.
        const fs::path file = ec ? fs::path() : fs::canonical(inside / path, ec);
        if (ec)
            error = "Cannot read " + folder + path + ": " + ec.message();
        else if (file.parent_path() != inside)
            error = "Not in the replays folder: " + folder + path;
        else
            text = readBounded(file, error);
    }

    if (text) error = takeJson(*text);
    if (!error.empty()) TRACE("failed!\n", error);
}

// Returns an empty string on success, else the error text. The text is parsed into a local and
// moved into replay only once it proves to be a record, so bad input leaves the previous record
// whole.
std::string Replay::takeJson(const std::string& text) {
    bytesParsed += text.size();
    try {
        rt::Dynamic parsed = rt::Json::parse(text);
        // Callers read and write the record by key; any other JSON value cannot serve.
        if (!parsed.isRecord()) return std::string("Not a replay record: a JSON ") + parsed.kindName();
        replay = std::move(parsed);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// A failed load does not show in the result: the caller still gets a Replay, holding the defaults
// from construct, and the reason goes to the log only. With those defaults the trace below prints
// "No Song Found".
Ref<Replay> Replay::LoadReplay(const std::string& path) {
    auto rep = make<Replay>(path);
    rep->LoadFromJSON();
    TRACE("basic replay data:\nSong Name: ", clipped(rep->replay.get("songName")),
          "\nSong Diff: ", clipped(rep->replay.get("songDiff")));
    return rep;
}

RT_REFLECT(Replay, "Replay", rt::Object) {
    r.staticField("version", &Replay::version);
    r.field("path", &Replay::path);
    r.field("replay", &Replay::replay);
    r.method("SaveReplay", &Replay::SaveReplay);
    r.method("LoadFromJSON", &Replay::LoadFromJSON);
}
