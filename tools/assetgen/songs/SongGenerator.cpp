// Writes each song's instrumental and vocals into the "songs" library, its three charts
// into data/<folder>/ (a hidden song its normal chart only), and the free-play list.

#include "tools/assetgen/Pack.h"
#include "tools/assetgen/audio/EncodeJobs.h"
#include "tools/assetgen/songs/Song.h"

namespace assetgen::songs {

namespace {

void generateSongs(Pack& pack) {
    audio::EncodeJobs jobs;
    for (const SongTable& table : songTables()) {
        const Arrangement arrangement = arrange(table);
        const std::string folder = folderOf(table.title);
        jobs.add("songs", "assets/songs/" + folder + "/Inst.ogg", AssetType::MUSIC,
                 [arrangement] { return renderInstrumental(arrangement); });
        jobs.add("songs", "assets/songs/" + folder + "/Voices.ogg", AssetType::MUSIC,
                 [arrangement] { return renderVoices(arrangement); });
        for (Difficulty d : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard})
            if (!table.hidden || d == Difficulty::Normal)
                pack.writeText("default", "assets/data/" + folder + "/" + chartName(table.title, d) + ".json",
                               AssetType::TEXT, chartJson(arrangement, d));
        // The play screen shows a lyric line, one entry per beat, on this song alone.
        if (folder == "endless")
            pack.writeText("default", "assets/data/endless/endlessLyrics.txt", AssetType::TEXT,
                           lyricsText(arrangement));
    }
    jobs.run(pack);
    // Title:character:week. One line only: the free-play menu's song pictures assume the
    // list adds exactly one song before its built-in weeks.
    pack.writeText("default", "assets/data/freeplaySonglist.txt", AssetType::TEXT, "Tutorial:gf:0\n");
}

} // namespace

ASSETGEN_GENERATOR("audio-songs", generateSongs);

} // namespace assetgen::songs
