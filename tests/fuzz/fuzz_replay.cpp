// Any bytes as a replay file, loaded as the replay menu does, then every key the play screen
// and the replay menu read, converted as they convert it: loading never throws, the record is
// always a record, and no value converts through an unchecked path.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "runtime/Numbers.h"
#include "source/Conductor.h"
#include "source/Replay.h"
#include "source/ReplayIndex.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// A working directory of our own, holding the replays folder the reader looks in (below the
// working directory, as the game reads from build/), removed at exit. The driver is handed
// absolute paths, since libFuzzer reads its corpus files only after this first call.
char scratchFolder[] = "/tmp/tuvolo-fuzz-replay-XXXXXX";

void enterScratchFolder() {
    fuzz::check(mkdtemp(scratchFolder) != nullptr, "scratch folder made");
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratchFolder, ec);
    });
    std::filesystem::current_path(scratchFolder);
    std::filesystem::create_directories("assets/replays");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (enterScratchFolder(), true);
    (void)ready;
    {
        std::ofstream out("assets/replays/fuzz.veskReplay", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    Ref<Replay> rep;
    try {
        rep = Replay::LoadReplay("fuzz.veskReplay");
    } catch (...) {
        fuzz::fail("LoadReplay threw");
    }
    const rt::Dynamic& record = rep->replay;
    fuzz::check(record.isRecord(), "the replay is a record");

    // The play screen: note entries by index, their judgements, the hit window and scroll.
    const rt::Dynamic notes = record.get("songNotes");
    const rt::Dynamic judgements = record.get("songJudgements");
    for (size_t i = 0; i < notes.size(); ++i) {
        const rt::Dynamic note = notes.at(i);
        volatile Float strum = note.at(0).toFloat();
        volatile Float sustain = note.at(1).toFloat();
        volatile Int lane = note.at(2).toInt();
        volatile Float offset = note.at(3).toFloat();
        (void)strum, (void)sustain, (void)lane, (void)offset;
        (void)judgements.at(i).toString();
    }
    // Playback's index of the entries finds, for each entry's time, the first entry a walk finds.
    if (notes.isArray()) {
        const ReplayIndex index(notes);
        for (size_t i = 0; i < notes.size() && i < 256; ++i) {
            const rt::Dynamic note = notes.at(i);
            if (!note.isArray() || note.size() == 0 || !note.at(0).isNumber()) continue;
            const Float wanted = ReplayIndex::fileTime(note.at(0).toFloat());
            Int first = -1;
            for (size_t j = 0; j <= i && first < 0; ++j) {
                const rt::Dynamic other = notes.at(j);
                if (other.isArray() && other.size() > 0 && other.at(0).isNumber() &&
                    ReplayIndex::fileTime(other.at(0).toFloat()) == wanted)
                    first = Int(j);
            }
            fuzz::check(index.find(note.at(0).toFloat()) == first,
                        "the index finds the first entry of a time");
        }
    }
    // Playback's safe frames: a value out of the setting's range is refused, never used.
    if (const std::optional<Int> sf = Conductor::checkedSafeFrames(record.get("sf")))
        fuzz::check(*sf >= 1 && *sf <= 20, "the safe frames are the setting's own");
    (void)record.get("isDownscroll").toBool();

    // The replay menu's details and checks.
    (void)record.get("songDiff").toInt();
    (void)(record.get("replayGameVer").toString() == Replay::version);
    (void)record.get("timestamp").toString();
    (void)record.get("songName").toString();
    (void)record.get("sm").toBool();
    (void)record.get("chartPath").toString();
    return 0;
}
