// The step-chart reader over variants of one small chart: header tags, the OGG and game-type
// refusals, the tempo segments and events built from BPMS, note cells, and files that end
// early or are too large.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "runtime/Error.h"
#include "source/TimingStruct.h"
#include "source/smTools/SMFile.h"
#include "tests/support/AlertLog.h"
#include "tests/support/TempDir.h"

namespace {

// Feeds edited copies of one fixture chart to SMFile and SMHeader and compares what they read.
// Most texts go through build, which splits them into lines, makes the chart and returns it with
// the alert captured from stderr. Reading a header also fills the static list
// TimingStruct::AllTimings, so the tests clear it once they are done with it. Faults in the
// content give an alert and an invalid chart, while a missing or oversized file throws.
const std::string kStomp = std::string(TUVOLO_FIXTURES) + "/source/sm/stomp.sm";

// Changes the first match only. A missing match is recorded as a failure, because the variant
// would otherwise be the plain chart and its case would test nothing.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos)
        ADD_FAILURE() << "fixture lacks " << from;
    else
        text.replace(at, from.size(), to);
    return text;
}

// Splits at line feeds only, so a carriage return stays at the end of its line, as the CRLF cases
// need. The rest after the last break is kept even when empty: "a\n" gives "a" and "", and an
// empty text gives one empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

// Builds the chart from text with traces silenced; gives the alert text shown, if any.
struct Built {
    Ref<SMFile> file;
    std::string alert;
};
Built build(const std::string& text) {
    rt::TraceSink previous = rt::setTraceSink([](const std::string&) {});
    testing::internal::CaptureStderr();
    Built built;
    built.file = make<SMFile>(lines(text));
    built.alert = testsupport::alertText(testing::internal::GetCapturedStderr());
    rt::setTraceSink(previous);
    // The chart has been read by now, and segments left in the shared list would reach the next
    // test.
    TimingStruct::clearTimings();
    return built;
}

// Writes each cell as its character followed by its lane, so the row 0100 becomes "00 11 02 03 ".
std::string cells(const Ref<SMMeasure>& measure) {
    std::string out;
    for (const auto& note : measure->notes)
        out += note->data + std::to_string(note->lane) + " ";
    return out;
}

} // namespace

TEST(SMFile, HeaderTagsRefusalsAndGameTypes) {
    const std::string stomp = testsupport::slurp(kStomp);
    const std::string oggAlert = "SM File loading (Stomp): The music MUST be an OGG File.\n";
    struct Case {
        const char* what;
        std::string text;
        bool valid;
        bool isDouble;
        std::string alert;
        std::string title;
        std::string music;
        std::string bpms;
    };
    // Some results are easy to miss. Without the blank line after the tags, BPMS stays empty
    // although the chart is valid. A title is cut at its second colon, the space in the music name
    // becomes an underscore, and the OGG ending must be in small letters.
    const std::vector<Case> cases = {
        {"the chart", stomp, true, false, "", "Stomp", "My_Song.ogg", "0.000=120.000,32.000=150.000"},
        {"banner right after the last tag", replaced(stomp, "150.000;\n\n", "150.000;\n"), true, false, "",
         "Stomp", "My_Song.ogg", ""},
        {"mp3", replaced(stomp, "My Song.ogg", "song.mp3"), false, false, oggAlert, "Stomp", "song.mp3",
         "0.000=120.000,32.000=150.000"},
        {"OGG in capitals", replaced(stomp, "My Song.ogg", "song.OGG"), false, false, oggAlert, "Stomp",
         "song.OGG", "0.000=120.000,32.000=150.000"},
        {"title with a colon", replaced(stomp, "#TITLE:Stomp;", "#TITLE:a:b;"), true, false, "", "a",
         "My_Song.ogg", "0.000=120.000,32.000=150.000"},
        {"double", replaced(stomp, "dance-single:", "dance-double:"), true, true, "", "Stomp", "My_Song.ogg",
         "0.000=120.000,32.000=150.000"},
        {"another game", replaced(stomp, "dance-single:", "pump-single:"), false, false,
         "SM File loading (Stomp): The file you are loading is neither a Dance Double chart or a Dance "
         "Single "
         "chart\n",
         "Stomp", "My_Song.ogg", "0.000=120.000,32.000=150.000"},
        {"carriage returns",
         replaced(replaced(stomp, "#TITLE:Stomp;\n", "#TITLE:Stomp;\r\n"), "dance-single:\n",
                  "dance-single:\r\n"),
         true, false, "", "Stomp", "My_Song.ogg", "0.000=120.000,32.000=150.000"},
    };
    for (const Case& c : cases) {
        const Built built = build(c.text);
        EXPECT_EQ(built.file->isValid, c.valid) << c.what;
        EXPECT_EQ(built.file->isDouble, c.isDouble) << c.what;
        EXPECT_EQ(built.alert, c.alert) << c.what;
        // Refused charts keep their header too, and the lines below dereference it.
        ASSERT_TRUE(built.file->header) << c.what;
        EXPECT_EQ(built.file->header->TITLE, c.title) << c.what;
        EXPECT_EQ(built.file->header->MUSIC, c.music) << c.what;
        EXPECT_EQ(built.file->header->BPMS, c.bpms) << c.what;
        // Measures are present exactly when the chart is valid, so callers must check before using
        // them.
        EXPECT_EQ(built.file->measures.has_value(), c.valid) << c.what;
    }
}

TEST(SMFile, TempoChangesBecomeSegmentsAndEvents) {
    rt::TraceSink previous = rt::setTraceSink([](const std::string&) {});
    // Passed straight to the header, without closing semicolons and with a line break before the
    // second tag; both are still read.
    auto header = make<SMHeader>(
        std::vector<std::string>{"#OFFSET:-0.050", "\n#BPMS:0.000=120.000,32.000=150.000", ""});
    rt::setTraceSink(previous);
    ASSERT_EQ(TimingStruct::AllTimings.size(), 2u);
    const auto& first = *TimingStruct::AllTimings[0];
    const auto& second = *TimingStruct::AllTimings[1];
    EXPECT_EQ(first.bpm, 120);
    EXPECT_EQ(first.startBeat, 0);
    EXPECT_EQ(first.endBeat, 32);
    // The start is the offset with its sign turned: -0.050 gives 0.05 s.
    EXPECT_DOUBLE_EQ(first.startTime, 0.05);
    // 32 beats at 120 beats a minute last 32 * 60 / 120 = 16 s, which puts the second segment at
    // 0.05 + 16 = 16.05 s.
    EXPECT_DOUBLE_EQ(first.length, 16);
    EXPECT_EQ(second.bpm, 150);
    EXPECT_EQ(second.startBeat, 32);
    EXPECT_DOUBLE_EQ(second.startTime, 16.05);
    // No change follows the last segment, so it stays open and even beat 1e300 finds a tempo.
    EXPECT_EQ(second.endBeat, std::numeric_limits<Float>::infinity());
    TimingStruct::clearTimings();

    ASSERT_EQ(header->changeEvents.size(), 2u);
    // An event is named after its beat, so changes on different beats get different names.
    EXPECT_EQ(header->changeEvents[0]->name, "0SM");
    EXPECT_EQ(header->changeEvents[1]->name, "32SM");
    EXPECT_EQ(header->changeEvents[1]->position, 32);
    EXPECT_EQ(header->changeEvents[1]->value, rt::Dynamic(Float(150)));
    EXPECT_EQ(header->changeEvents[1]->type, "BPM Change");

    // A segment includes its first beat but not its last: 31.9 is still 120 and 32 is already 150.
    // A beat before the start falls back to the first tempo.
    for (auto [beat, bpm] : {std::pair{31.9, 120.0}, {32.0, 150.0}, {-1.0, 120.0}, {1e300, 150.0}})
        EXPECT_EQ(header->getBPM(beat), bpm) << beat;
}

TEST(SMFile, HostileTempoTextsGiveNumbersNotCrashes) {
    rt::TraceSink previous = rt::setTraceSink([](const std::string&) {});
    // Covers no pairs at all, words or nothing in place of numbers, values beyond the range of a
    // double or a 64-bit integer, and a negative beat.
    for (const char* bpms : {"#BPMS:", "#BPMS:x=y,=,1e999=0,-5=-0", "#BPMS:99999999999999999999=1"}) {
        auto header = make<SMHeader>(std::vector<std::string>{bpms, "#OFFSET:zz"});
        // Each event must have its segment, however odd the numbers. The list is not cleared
        // between rounds, so segments left from an earlier header would break the match.
        EXPECT_EQ(header->changeEvents.size(), TimingStruct::AllTimings.size()) << bpms;
        // The result is left unchecked; the lookup only has to return.
        header->getBPM(0);
    }
    rt::setTraceSink(previous);
    TimingStruct::clearTimings();
}

TEST(SMFile, MeasuresHoldEveryCharacterAsACell) {
    const std::string stomp = testsupport::slurp(kStomp);
    const Built plain = build(stomp);
    ASSERT_TRUE(plain.file->measures);
    ASSERT_EQ(plain.file->measures->size(), 2u) << "text after the last closing line is dropped";
    EXPECT_EQ(cells((*plain.file->measures)[0]), "00 11 02 03 00 01 12 03 ");
    // The raw rows are kept as they were read, including the empty one at the end.
    EXPECT_EQ((*plain.file->measures)[1]->_measure, (std::vector<std::string>{"1000", "0001", ""}));

    // The lane is the character's position in its row, so the carriage return after four notes
    // becomes a fifth cell in lane 4.
    const Built crlf = build(replaced(stomp, "0100\n", "0100\r\n"));
    ASSERT_TRUE(crlf.file->measures);
    EXPECT_EQ(cells((*crlf.file->measures)[0]), "00 11 02 03 \r4 00 01 12 03 ");
}

TEST(SMFile, ReadingFailuresAreReportedNotHung) {
    // The header is complete but the text ends where the chart should begin, so the search for it
    // must stop at the last line.
    const Built noBanner = build("#TITLE:x;\n#MUSIC:a.ogg;\n\n#NOTES:\n");
    EXPECT_EQ(noBanner.alert, "SM File loading: Failure to load file.\nno chart follows the header\n");
    EXPECT_FALSE(noBanner.file->isValid);
    EXPECT_FALSE(noBanner.file->measures);
    EXPECT_FALSE(build("").file->isValid);

    EXPECT_TRUE(SMFile::loadFile(kStomp)->isValid);
    TimingStruct::clearTimings();
    EXPECT_THROW(SMFile::loadFile(kStomp + ".missing"), rt::Error);
    testsupport::TempDir dir;
    const auto big = dir.path() / "big.sm";
    std::ofstream(big) << testsupport::slurp(kStomp);
    // Extends a chart that is otherwise valid to one byte over the limit, so its size is the only
    // reason to refuse it.
    std::filesystem::resize_file(big, SMFile::maxFileBytes + 1);
    EXPECT_THROW(SMFile::loadFile(big.string()), rt::Error) << "refused before reading";
}
