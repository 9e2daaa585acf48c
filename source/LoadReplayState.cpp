// Sections: week table and helpers; screen; selection and keys; playback start; step-chart
// paths.

#include "source/LoadReplayState.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "nexus/NxG.h"
#include "nexus/math/NxPoint.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/text/NxText.h"
#include "nexus/util/NxSave.h"
#include "platform/app/MessageBox.h"
#include "platform/display/SaveWriter.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/Alphabet.h"
#include "source/CoolUtil.h"
#include "source/Highscore.h"
#include "source/LoadingState.h"
#include "source/MenuRows.h"
#include "source/OptionsMenu.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/PlayableChart.h"
#include "source/Replay.h"
#include "source/Song.h"
#include "source/VeskEngineData.h"
#include "source/smTools/SMFile.h"

namespace fs = std::filesystem;

namespace {

// This one label doubles as a marker: create shows it as the single row of an empty list, and
// update compares the selected label with it before starting a playback.
const char* const kNoReplays = "No Replays...";
const char* const kConverted = "converted.json";
// A converted chart of the densest playable chart is about a megabyte, and reading one costs
// some 30 times its size; a larger file is refused before reading.
constexpr std::uintmax_t kMaxChartBytes = std::uintmax_t(4) << 20;
// Values from a replay file reach the details text and the log as a short prefix only.
constexpr size_t kShownChars = 120;

// The limit counts bytes, and the three dots come on top of it: with the default limit a text of
// 121 bytes comes back as its first 120 plus "...", while one of exactly 120 is returned whole.
std::string replayTextPrefix(const std::string& text, size_t limit = kShownChars) {
    return text.size() > limit ? text.substr(0, limit) + "..." : text;
}

std::string withCharReplaced(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

void replayAlert(const std::string& caption, const std::string& text) {
    app::showMessageBox(caption, text);
}

// The whole file, when it is a regular file within the size bound.
std::optional<std::string> readConvertedChart(const fs::path& file) {
    // The error-code overloads keep a missing or unreadable file from throwing: each failure ends
    // in nullopt, which startPlayback turns into an alert.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    // The size is checked before the buffer is allocated, so an oversized file costs no memory. A
    // file of exactly 4 MiB still passes.
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxChartBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    if (in) in.read(text.data(), static_cast<std::streamsize>(size));
    // A file that could not be opened, or that gave fewer bytes than its size promised, counts as
    // unreadable, so a half-read chart never reaches the parser. An empty file does pass, as an
    // empty text.
    if (!in || in.gcount() != static_cast<std::streamsize>(size)) return std::nullopt;
    return text;
}

// Splits at both kinds of slash and compares whole pieces, so "a/../b" and "a\.." are caught while
// "a..b/c" is not. After a trailing slash start equals the size, which substr accepts and turns
// into an empty last piece.
bool hasParentDirPiece(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find_first_of("/\\", start);
        const std::string piece =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (piece == "..") return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

} // namespace

// ---- week table and helpers ----

void LoadReplayState::addSong(const std::string& songName, Int weekNum,
                              const std::optional<std::string>& songCharacter) {
    songs.push_back(make<SongMetadata>(songName, weekNum, songCharacter));
}

void LoadReplayState::addWeek(const std::vector<std::string>& weekSongs, Int weekNum,
                              const std::optional<std::vector<std::string>>& songCharacters) {
    // Songs and characters are paired by position. With a single character num stays at 0, so
    // every song gets it; with a longer list num moves along, and a song past the end of the list
    // gets a null character.
    const std::vector<std::string> characters = songCharacters.value_or(std::vector<std::string>{"bf"});
    size_t num = 0;
    for (const std::string& song : weekSongs) {
        addSong(song, weekNum,
                num < characters.size() ? std::optional<std::string>(characters[num]) : std::nullopt);
        if (characters.size() != 1) ++num;
    }
}

Int LoadReplayState::getWeekNumbFromSong(const std::string& songName) const {
    // Names must match exactly, letter case included. A song in no week yields 0, and if a name
    // were listed twice the later entry would win, since the loop does not stop at a match.
    Int week = 0;
    for (const Ref<SongMetadata>& song : songs)
        if (song->songName == songName) week = song->week;
    return week;
}

// Every stop in startPlayback after it has set rep and loadRep must come through here before it
// returns; otherwise the next song chosen from a menu would start as a replay.
void LoadReplayState::clearReplayState() {
    PlayState::rep = nullptr;
    PlayState::loadRep = false;
    PlayState::isSM = false;
    PlayState::pathToSm = std::nullopt;
    PlayState::sm = nullptr;
}

// ---- screen ----

std::vector<std::string> LoadReplayState::listReplays() const {
    std::vector<std::string> names;
    std::error_code ec;
    std::string folder = fs::current_path(ec).string();
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
    folder += "assets/replays/";
    fs::directory_iterator it(folder, ec), end;
    // The iterator is advanced with an error code, so a folder that is missing or fails midway
    // ends the loop with the names found so far instead of throwing.
    for (; !ec && it != end && names.size() < maxListed; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The folder the save writer keeps a replay in while it is written is no replay.
        if (name != display::SaveWriter::TEMPORARY_FOLDER) names.push_back(std::move(name));
    }
    // Directory order is unspecified, so the names are sorted before the cut: of 1500 entries the
    // first 1000 in byte order stay, the same ones on each visit. Only the cap of maxListed in the
    // loop above works in directory order.
    std::sort(names.begin(), names.end());
    if (names.size() > maxItems) {
        TRACE("The replays folder holds more than ", maxItems, " entries; the first ", maxItems,
              " are listed");
        names.resize(maxItems);
    }
    return names;
}

void LoadReplayState::create() {
    auto bg = make<NxSprite>();
    bg->loadGraphic(rt::Dynamic(Paths::imagePath("menuDesat")));
    bg->set_color(NxColor(0xFFEA71FDu));
    bg->setGraphicSize(rt::clampToInt(bg->width * 1.1));
    bg->updateHitbox();
    bg->screenCenter();
    bg->set_antialiasing(VeskEngineData::setting("antialiasing").toBool());
    add(bg);

    // These start as file names. The loop below copies each into actualNames and then overwrites
    // it with its label, so the two lists keep the same indices.
    controlsStrings = listReplays();
    {
        std::string listed;
        for (const std::string& name : controlsStrings)
            listed += (listed.empty() ? "" : ",") + replayTextPrefix(name, 64);
        TRACE("[", replayTextPrefix(listed, 2000), "]");
    }

    // The week numbers here end up in PlayState::storyWeek through getWeekNumbFromSong, so a
    // song's spelling in this table decides which week its replay is played under.
    addWeek({"Bobbin", "Fresh", "Dadduel"}, 1, std::vector<std::string>{"dad"});
    addWeek({"Creepers", "South", "Monster"}, 2, std::vector<std::string>{"spooky"});
    addWeek({"Zeno", "Metro", "Blasted"}, 3, std::vector<std::string>{"zeno"});
    addWeek({"Silk-Ribbons", "High", "Mamba"}, 4, std::vector<std::string>{"mom"});
    addWeek({"Cocoa", "Eggnog", "Winter-Frightland"}, 5,
            std::vector<std::string>{"parents-christmas", "parents-christmas", "monster-christmas"});
    addWeek({"Rival", "Roses", "Thorns"}, 6, std::vector<std::string>{"rival", "rival", "spirit"});

    // Sized before the loop so that fieldsOf can keep its result at the item's own index; a null
    // entry means the file has not been read yet.
    shownFields.assign(controlsStrings.size(), rt::Dynamic());
    // Replay::bytesParsed is a running total, so the difference from this starting value is what
    // this visit has read. It is compared before each read, so the file that crosses the 32 MiB
    // budget is still read whole and the ones after it are not.
    const std::uintmax_t parsedBefore = Replay::bytesParsed;
    for (size_t i = 0; i < controlsStrings.size(); ++i) {
        actualNames.push_back(controlsStrings[i]);
        // Past the entry's budget an item is labelled as an unreadable replay is, until shown.
        const rt::Dynamic fields =
            Replay::bytesParsed - parsedBefore < entryBytes ? fieldsOf(i) : make<Replay>("")->replay;
        const std::string name = controlsStrings[i];
        const std::optional<std::string> difficulty =
            CoolUtil::difficultyFromInt(fields.get("songDiff").toInt());
        // The label is the file name up to the first "time", a space and the difficulty in
        // capitals: "Fresh-time1" gives "Fresh- " and the difficulty. A name without "time" is
        // kept whole, because find then returns npos, and an unknown difficulty adds nothing after
        // the space.
        controlsStrings[i] = name.substr(0, name.find("time")) + " " + upperCased(difficulty.value_or(""));
    }
    // Added to the labels only: actualNames stays empty, which is how fieldsOf and startPlayback
    // know that there is no file behind this row. It also means the selection has at least one row
    // to rest on.
    if (controlsStrings.empty()) controlsStrings.push_back(kNoReplays);

    grpControls = make<NxTypedGroup<Alphabet>>();
    add(grpControls);
    MenuRows::add(*grpControls, controlsStrings);

    auto helpText = [](Float x, Float y, const std::string& text) {
        auto field = make<NxText>(x, y, 0, text, 12);
        field->scrollFactor->set(0, 0);
        field->setFormat(Paths::fontPath("vcr.ttf"), 16, NxColor(0xFFFFFFFFu), std::string("left"),
                         NxTextBorderStyle::OUTLINE, NxColor(0xFF000000u));
        return field;
    };
    versionShit =
        helpText(5, NxG::height - 34,
                 "Replay Loader (ESCAPE TO GO BACK)\nNOTICE!!!! Replays are in a beta stage, and they "
                 "are probably not 100% correct. expect misses and other stuff that isn't there!\n");
    // Its two lines at size 16 are taller than the 34 pixels left below it: it is raised until
    // its last line is whole on the screen.
    versionShit->set_y(std::min<Float>(versionShit->y, NxG::height - versionShit->get_height()));
    add(versionShit);
    poggerDetails = helpText(5, 34, "Replay Details - \nnone");
    add(poggerDetails);

    // A step of 0 keeps the first item selected but fills in the details and places the rows, so
    // it has to come after the group and the details text have been made.
    changeSelection(0);
    MusicBeatState::create();
}

// ---- selection and keys ----

void LoadReplayState::changeSelection(Int change) {
    if (NxG::sound) NxG::sound->play(Paths::sound("scrollMenu"), 0.4);

    const Int count = Int(controlsStrings.size());
    // Steps past either end go to the other end: with 5 items, -1 from item 0 gives 4 and +1 from
    // item 4 gives 0. The move is not a modulo, so a larger step past the end also lands on the
    // first or last item.
    curSelected = rt::wrapAdd(curSelected, change);
    if (curSelected < 0) curSelected = count - 1;
    if (curSelected >= count) curSelected = 0;

    // With no labels at all, a step up would leave curSelected at -1, and converting that to
    // size_t would give a huge index. The clamp makes it 0, which the size check on the next line
    // then handles.
    const size_t index = size_t(std::max<Int>(curSelected, 0));
    const rt::Dynamic fields = index < actualNames.size() ? fieldsOf(index) : make<Replay>("")->replay;
    const std::string version = fields.get("replayGameVer").toString();
    // This is the same exact comparison that startPlayback makes, so an item shown as outdated
    // here is one that will not start.
    const std::string status = version == Replay::version ? "Latest" : "OUTDATED not useable!";
    if (poggerDetails)
        poggerDetails->set_text(
            "Replay Details - \nDate Created: " + replayTextPrefix(fields.get("timestamp").toString()) +
            "\nSong: " + replayTextPrefix(fields.get("songName").toString()) +
            "\nReplay Version: " + replayTextPrefix(version) + " (" + status + ")\n");

    // The details are updated even when the rows do not exist yet; only the placing needs the
    // group.
    if (!grpControls) return;
    MenuRows::place(*grpControls, curSelected);
}

rt::Dynamic LoadReplayState::fieldsOf(size_t i) {
    if (i >= actualNames.size()) return make<Replay>("")->replay;
    if (shownFields.size() < actualNames.size()) shownFields.resize(actualNames.size());
    // A file is read on the first request only. What is stored is a record, never null, so a
    // replay that lacks some of these fields is not read again either.
    if (shownFields[i].isNull()) {
        const rt::Dynamic record = Replay::LoadReplay(actualNames[i])->replay;
        rt::Dynamic fields = rt::Dynamic::record();
        // Only these four fields are copied out of the full record, so the list does not hold the
        // recorded hits of every file it has shown.
        for (const char* key : {"songDiff", "timestamp", "songName", "replayGameVer"})
            fields.set(key, record.get(key));
        shownFields[i] = fields;
    }
    return shownFields[i];
}

void LoadReplayState::update(Float elapsed) {
    MusicBeatState::update(elapsed);
    Ref<Controls> controls = get_controls();
    if (!controls) return;
    if (controls->get_BACK()) NxG::switchState(make<OptionsMenu>());
    if (controls->get_UP_P()) changeSelection(-1);
    if (controls->get_DOWN_P()) changeSelection(1);
    // The result of startPlayback is not needed: when it returns false, it has made no switch and
    // the player stays in this menu.
    if (controls->get_ACCEPT() && curSelected >= 0 && size_t(curSelected) < controlsStrings.size() &&
        controlsStrings[size_t(curSelected)] != kNoReplays)
        startPlayback();
}

// ---- playback start ----

Bool LoadReplayState::startPlayback() {
    // Tested before any PlayState static is touched, so this is the one early return that needs no
    // clearReplayState.
    if (curSelected < 0 || size_t(curSelected) >= actualNames.size()) return false;
    const std::string file = actualNames[size_t(curSelected)];
    TRACE("loading ", replayTextPrefix(file, 64));
    PlayState::rep = Replay::LoadReplay(file);
    PlayState::loadRep = true;
    const rt::Dynamic record = PlayState::rep->replay;

    // An outdated replay stops without a message box; the details text has already marked it as
    // outdated.
    if (record.get("replayGameVer").toString() != Replay::version) {
        clearReplayState();
        return false;
    }

    const std::string songName = record.get("songName").toString();
    // songKey is used only to find an ordinary chart: "Dad Duel" becomes "Dad-Duel" and then
    // "Dadduel". songName stays as recorded, for the week lookup, the step chart's file name and
    // the messages.
    std::string songKey = withCharReplaced(songName, ' ', '-');
    if (songKey == "Dad-Duel" || songKey == "dad-duel") songKey = "Dadduel";
    if (songKey == "Metro-Nice" || songKey == "metro-nice") songKey = "Metro";
    const Int songDiff = record.get("songDiff").toInt();
    const bool sm = record.get("sm").toBool();

    std::optional<std::string> folder;
    if (sm) {
        // The step chart's name comes from the song's name: one that could name a file
        // elsewhere is refused like a folder that is not there.
        const bool plainSong = songName.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
                               songName.find("..") == std::string::npos;
        // For a name that is not plain the folder stays null, so a bad name and a bad path end in
        // the same alert below.
        if (plainSong) folder = stepChartFolder(record.get("chartPath").toString());
        if (!folder) {
            clearReplayState();
            replayAlert("SM Replays", "The SM file in this replay does not exist!");
            return false;
        }
    }

    PlayState::isSM = sm;
    std::string chartText;
    if (sm) {
        PlayState::pathToSm = *folder;
        // Spaces become underscores here, not hyphens as in songKey: "My Song" is looked for as
        // "My_Song.sm".
        const std::string smName = withCharReplaced(songName, ' ', '_') + ".sm";
        std::optional<std::string> text = readConvertedChart(fs::path(*folder) / kConverted);
        if (!text) {
            clearReplayState();
            replayAlert("Replays", "Failed to load the song! Does the JSON exist?");
            return false;
        }
        chartText = std::move(*text);
        // A step chart that is a link out of its folder is not read.
        std::error_code ec;
        const fs::path smFile = fs::path(*folder) / smName;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // present and is refused when canonical fails. A file that is simply absent skips this
        // block and is left to loadFile below.
        if (fs::exists(fs::symlink_status(smFile, ec))) {
            const fs::path real = fs::canonical(smFile, ec);
            // stepChartFolder returns a resolved path ending in "/", and parent_path only drops
            // that last slash: "/a/b/" gives "/a/b", which equals the parent of "/a/b/My_Song.sm".
            // Without the trailing slash the comparison would be one level too high.
            if (ec || real.parent_path() != fs::path(*folder).parent_path()) {
                clearReplayState();
                replayAlert("SM Replays", "The SM file in this replay does not exist!");
                return false;
            }
        }
        try {
            PlayState::sm = SMFile::loadFile(smFile.string());
        } catch (const std::exception&) {
            const std::string shown = *folder + "/" + replayTextPrefix(withCharReplaced(songName, ' ', '_'));
            clearReplayState();
            replayAlert("SM Replays",
                        "Make sure that the SM file is called " + shown + ".sm!\nAs I couldn't read it.");
            return false;
        }
    } else {
        // An ordinary chart must not inherit the path or step chart of an earlier step-chart
        // replay.
        PlayState::pathToSm = std::nullopt;
        PlayState::sm = nullptr;
    }

    try {
        // A step-chart replay is parsed from the text already read and size-checked above, while
        // an ordinary one is looked up by songKey and difficulty.
        PlayState::SONG = sm ? Song::loadFromJsonRAW(chartText)
                             : Song::loadFromJson(Highscore::formatSong(songKey, songDiff), songName);
    } catch (const std::exception& error) {
        TRACE("The replay's chart cannot be loaded: ", replayTextPrefix(error.what()));
        clearReplayState();
        replayAlert("Replays", "Failed to load the song! Does the JSON exist?");
        return false;
    }
    // A chart can parse and still be refused as unplayable, so this check needs the loaded SONG
    // and comes before the switch.
    if (const std::optional<std::string> reason = PlayableChart::refusal(PlayState::SONG)) {
        clearReplayState();
        PlayableChart::tell(songName, *reason);
        return false;
    }

    PlayState::isStoryMode = false;
    PlayState::storyDifficulty = songDiff;
    // Must be set before the next line, because getNextState builds the current level's name from
    // storyWeek.
    PlayState::storyWeek = getWeekNumbFromSong(songName);
    NxG::switchState(LoadingState::getNextState(make<PlayState>(), false));
    return true;
}

// ---- step-chart paths ----

std::optional<std::string> LoadReplayState::stepChartFolder(const std::string& chartPath) {
    const std::string converted = kConverted;
    // The path must be longer than the file name itself, which leaves folder with at least one
    // character and makes folder.back() valid. A bare "converted.json" is therefore refused.
    const bool named =
        chartPath.size() > converted.size() &&
        chartPath.compare(chartPath.size() - converted.size(), converted.size(), converted) == 0;
    if (!named) return std::nullopt;
    const std::string folder = chartPath.substr(0, chartPath.size() - converted.size());
    // Without a separator at the end, the match was only the tail of a longer file name:
    // "songs/oldconverted.json" would leave "songs/old", which is not the chart's folder.
    const char last = folder.back();
    if ((last != '/' && last != '\\') || folder.find('\0') != std::string::npos || hasParentDirPiece(folder))
        return std::nullopt;

    std::error_code ec;
    // canonical follows links and resolves a relative path against the working directory; it fails
    // when the folder does not exist.
    const fs::path real = fs::canonical(fs::path(folder), ec);
    if (ec || !fs::is_directory(real, ec)) return std::nullopt;
    const fs::path chart = real / converted;
    // A converted chart that is missing is accepted here and reported later by startPlayback, when
    // reading it fails. One that is there, even as a dangling link, must resolve to a file
    // directly in this folder.
    if (fs::exists(fs::symlink_status(chart, ec))) {
        const fs::path realChart = fs::canonical(chart, ec);
        if (ec || realChart.parent_path() != real) return std::nullopt;
    }
    // Callers rely on the trailing slash: startPlayback appends file names to this text and takes
    // its parent_path.
    return real.string() + "/";
}

RT_REFLECT(LoadReplayState, "LoadReplayState", MusicBeatState) {
    r.field("curSelected", &LoadReplayState::curSelected);
    r.field("grpControls", &LoadReplayState::grpControls);
    r.field("versionShit", &LoadReplayState::versionShit);
    r.field("poggerDetails", &LoadReplayState::poggerDetails);
    // The default step is given again because a pointer to a member function does not carry the
    // default arguments of its declaration.
    r.method("changeSelection", &LoadReplayState::changeSelection, rt::defaults(Int(0)));
    r.method("getWeekNumbFromSong", &LoadReplayState::getWeekNumbFromSong);
    r.factory();
}
