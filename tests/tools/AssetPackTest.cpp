// Checks the generated asset pack in the build folder against what the game loads: every atlas
// is read with the engine's atlas-reader rules, and every animation prefix, frame index, image,
// offsets file, font and text list the screens ask for must be there.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The root comes from the TUVOLO_BUILD_DIR macro, which the build must define as a path. The tests
// join relative names onto it, so they read generated output and do not depend on the working
// directory.
fs::path pack() {
    return fs::path(TUVOLO_BUILD_DIR);
}

// Opens in binary so that PNG bytes and carriage returns arrive unchanged, which the size reader
// and the line-ending checks rely on. A file that cannot be opened yields an empty string instead
// of an error, so callers treat empty text as "missing".
std::string readPackText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The runtime's integer parse as the animation controller and the trim attributes use it.
std::optional<long> parseInt(const std::string& s) {
    // Parses a leading number and ignores whatever follows it: "0012" gives 12 and "7 copy" gives
    // 7. Text without a number at the front gives nullopt, which keeps it distinct from a real
    // zero.
    size_t i = 0;
    // The hex prefix is looked for only at the very start, before white space or a sign is
    // skipped. "0x1F" gives 31, while " 0x1F" and "-0x1F" take the decimal path and stop at the x
    // with 0.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        long v = 0;
        bool any = false;
        // The flag is set in the loop's step, so it turns true only after a digit has been
        // consumed. A bare "0x" therefore ends as nullopt and not as 0.
        for (i = 2; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i, any = true)
            v = v * 16 + std::stol(std::string(1, s[i]), nullptr, 16);
        return any ? std::optional<long>(v) : std::nullopt;
    }
    // Leading white space is dropped before the sign. Index lookups depend on this, as the text
    // left after a prefix may begin with a space.
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    long sign = 1;
    // At most one sign is taken, and digits must follow it directly: "-5" gives -5, but "- 5" and
    // "--5" give nullopt.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) sign = s[i++] == '-' ? -1 : 1;
    long v = 0;
    bool any = false;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, any = true)
        v = v * 10 + (s[i] - '0');
    return any ? std::optional<long>(sign * v) : std::nullopt;
}

// Both sides default to zero, and that doubles as the failure value: tests check width > 0 to
// learn that a file exists and has a PNG header.
struct PngSize {
    int width = 0, height = 0;
};

// Width and height from the IHDR chunk; zero when the file is no PNG.
PngSize pngSize(const fs::path& p) {
    // Only the header is decoded, never the pixel data, so a positive size proves the signature
    // and the first chunk but not that the picture itself can be decoded.
    const std::string b = readPackText(p);
    // The 24 bytes are the 8-byte signature, the chunk length at 8, the chunk type at 12, the
    // width at 16 and the height at 20. The length test has to come first, because the lambda
    // below indexes up to byte 23 without checking.
    if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0)
        return {};
    // PNG stores integers with the highest byte first. The casts to unsigned char matter where
    // char is signed: a byte of 0x80 or more would otherwise become negative and spoil the sum.
    // Bytes 00 00 02 20 give 2 * 256 + 32 = 544.
    auto be = [&](size_t o) {
        return (static_cast<unsigned char>(b[o]) << 24) | (static_cast<unsigned char>(b[o + 1]) << 16) |
               (static_cast<unsigned char>(b[o + 2]) << 8) | static_cast<unsigned char>(b[o + 3]);
    };
    return {static_cast<int>(be(16)), static_cast<int>(be(20))};
}

// One region of an atlas. x, y, width and height locate the pixels inside the image, while the
// frame sizes describe the picture before its transparent border was trimmed away.
struct Frame {
    std::string name;
    // Kept as double because the attributes are read as floating-point numbers. The bounds test
    // later compares them directly with the whole-number image size.
    double x, y, width, height;
    int frameWidth, frameHeight; // the source size
};

// Reads an XML atlas by the reader's rules: the first element is the root, its "SubTexture"
// children are the frames in order, a repeated name keeps the first frame.
std::vector<Frame> readAtlas(const fs::path& xml, std::string& error) {
    // Problems are reported through the error parameter, which is set but never cleared, so the
    // caller must pass in an empty string and check it before using the frames. A parse failure
    // returns no frames at all.
    pugi::xml_document doc;
    if (!doc.load_file(xml.c_str())) {
        error = "unparsable XML";
        return {};
    }
    // If the document has no element, this stays a null node whose child range is empty. The
    // result is then an empty list with no error, which is why callers also assert that there are
    // frames.
    pugi::xml_node root;
    for (pugi::xml_node n : doc.children())
        if (n.type() == pugi::node_element) {
            root = n;
            break;
        }
    std::vector<Frame> frames;
    // Exists only to spot repeated names. The vector keeps the document order, which the set would
    // lose, and that order decides which frame counts as the first.
    std::set<std::string> names;
    for (pugi::xml_node e : root.children("SubTexture")) {
        // A missing attribute does not stop the reading. A later gap overwrites the message of an
        // earlier one, so only the last is reported, which is enough because callers compare the
        // error with an empty string.
        for (const char* a : {"name", "x", "y", "width", "height"})
            if (!e.attribute(a)) error = std::string("SubTexture is missing attribute ") + a;
        // pugixml returns an empty text for an absent attribute and strtod turns that into 0, so
        // this is well defined even after the loop above has found a gap.
        Frame f{e.attribute("name").value(),
                std::strtod(e.attribute("x").value(), nullptr),
                std::strtod(e.attribute("y").value(), nullptr),
                std::strtod(e.attribute("width").value(), nullptr),
                std::strtod(e.attribute("height").value(), nullptr),
                0,
                0};
        // Without trim data the source size is the region itself, cut to a whole number: a width
        // of 10.7 would become 10 and then fail the later test that the source is at least as
        // large as the region.
        f.frameWidth = static_cast<int>(f.width);
        f.frameHeight = static_cast<int>(f.height);
        // frameX marks a trimmed frame, and then the other three trim attributes become mandatory.
        // An atlas entry without frameX needs none of them.
        if (e.attribute("frameX")) {
            for (const char* a : {"frameY", "frameWidth", "frameHeight"})
                if (!e.attribute(a)) error = std::string("SubTexture is missing attribute ") + a;
            // A size that does not parse becomes 0. That sets no error here, but the atlas test
            // catches it, since a source of 0 is smaller than any region of at least one pixel.
            f.frameWidth = static_cast<int>(parseInt(e.attribute("frameWidth").value()).value_or(0));
            f.frameHeight = static_cast<int>(parseInt(e.attribute("frameHeight").value()).value_or(0));
        }
        // insert reports false for a name already present, so the later duplicate is dropped
        // whole, including its position and size.
        if (names.insert(f.name).second) frames.push_back(f);
    }
    return frames;
}

// addByPrefix: every frame whose name starts with the prefix.
std::vector<const Frame*> byPrefix(const std::vector<Frame>& frames, const std::string& prefix) {
    // The result points into the caller's vector, so that vector must outlive it and must not grow
    // meanwhile. Sheet order is kept, which makes the first entry the animation's first listed
    // frame. No match gives an empty list.
    std::vector<const Frame*> out;
    for (const Frame& f : frames)
        if (f.name.rfind(prefix, 0) == 0) out.push_back(&f);
    return out;
}

// findSpriteFrame: the first frame named prefix + text that parses to index.
const Frame* byIndex(const std::vector<Frame>& frames, const std::string& prefix, int index) {
    // Text after the prefix that is not a number gives nullopt, which never equals an index. So
    // "GF Dancing Beat" with index 0 accepts "GF Dancing Beat0000" but passes over "GF Dancing
    // Beat Hair blowing0000", although both start with the prefix.
    for (const Frame& f : frames)
        if (f.name.rfind(prefix, 0) == 0 && parseInt(f.name.substr(prefix.size())) == index) return &f;
    return nullptr;
}

// Both ends are included: first 0 and last 12 ask for 13 frames. Gaps in the sheet's numbering
// inside the range are failures.
struct IndexRange {
    std::string prefix;
    int first, last;
};

// What one atlas must supply. Prefixes name animations that take every matching frame, and these
// must agree in size; indices name animations built from numbered frames, for which only presence
// is checked. Either list may be empty.
struct AtlasNeed {
    std::string xml; // relative to the build folder
    std::vector<std::string> prefixes;
    std::vector<IndexRange> indices;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AtlasNeed. It makes a parameter print as its path; otherwise the framework would fall back to
// dumping the object's bytes.
void PrintTo(const AtlasNeed& need, std::ostream* os) {
    *os << need.xml;
}

// Returns a new list in the same order and leaves the keys untouched, so one key list can serve
// for several suffixes.
std::vector<std::string> withSuffix(const std::vector<std::string>& keys, const std::string& suffix) {
    std::vector<std::string> out;
    for (const std::string& k : keys)
        out.push_back(k + suffix);
    return out;
}

// Builds one prefix per glyph. Upper-case letters appear twice, as "A bold" and "A capital", and
// lower-case ones once, as "a lowercase". The letter loops rely on A to Z and a to z being
// contiguous, as they are in ASCII.
std::vector<std::string> glyphPrefixes() {
    std::vector<std::string> out;
    for (char c = 'A'; c <= 'Z'; ++c)
        out.push_back(std::string(1, c) + " bold");
    for (char c = 'a'; c <= 'z'; ++c)
        out.push_back(std::string(1, c) + " lowercase");
    for (char c = 'A'; c <= 'Z'; ++c)
        out.push_back(std::string(1, c) + " capital");
    // Digits carry no describing word, so the prefix "1" takes in every frame whose name starts
    // with 1, and all of those must then share one size.
    for (char c = '0'; c <= '9'; ++c)
        out.push_back(std::string(1, c));
    // These are compared byte for byte with the frame names, so case and spelling have to stay
    // exactly as the atlas has them.
    for (const char* s : {"space", "exclamation point", "\"", "#", "$", "%", "&", "apostraphie", "(", ")",
                          "+", "-", "period", "question mark", "@", "^", "_"})
        out.push_back(s);
    return out;
}

// Gives 24 prefixes: 4 static arrows, 8 for press and confirm, and 12 note pieces. The same list
// is demanded from both copies of the note atlas.
std::vector<std::string> notePrefixes() {
    std::vector<std::string> out;
    for (const char* d : {"LEFT", "DOWN", "UP", "RIGHT"})
        out.push_back(std::string("arrow") + d);
    // Directions are lower case here but upper case in the arrow names above. The prefix match
    // respects case, so the two lists cannot be merged.
    for (const char* d : {"left", "down", "up", "right"}) {
        out.push_back(std::string(d) + " press");
        out.push_back(std::string(d) + " confirm");
    }
    for (const char* c : {"purple", "blue", "green", "red"})
        for (const char* piece : {" alone", " hold", " tail"})
            out.push_back(c + std::string(piece));
    return out;
}

// Shared by the parameterised atlas test and the manifest test, so an atlas added here is checked
// by both. The table is built on the first call and then lives until the program ends, which keeps
// the returned reference valid.
const std::vector<AtlasNeed>& atlasNeeds() {
    // Must be declared before the table, whose initialiser reads it. Being static, it can also be
    // used inside the lambda further down without a capture.
    static const std::vector<std::string> menuKeys = {"storymode", "freeplay", "settings", "credits"};
    // A trailing 0 in a prefix separates animations whose names begin alike: "BF NOTE UP" would
    // also match "BF NOTE UP MISS0000", while "BF NOTE UP0" does not. For the same reason "GF
    // Dancing Beat" is asked for by index, because as a prefix it would gather the hair animations
    // too.
    static const std::vector<AtlasNeed> needs = {
        {"assets/images/NOTE_assets.xml", notePrefixes(), {}},
        {"assets/shared/images/NOTE_assets.xml", notePrefixes(), {}},
        {"assets/shared/images/characters/BOYFRIEND.xml",
         {"BF idle dance", "BF NOTE UP0", "BF NOTE LEFT0", "BF NOTE RIGHT0", "BF NOTE DOWN0",
          "BF NOTE UP MISS", "BF NOTE LEFT MISS", "BF NOTE RIGHT MISS", "BF NOTE DOWN MISS", "BF HEY",
          "BF dies", "BF Dead Loop", "BF Dead confirm", "BF idle shaking"},
         {}},
        {"assets/shared/images/characters/GF_assets.xml",
         {"GF Cheer", "GF left note", "GF Right Note", "GF Up Note", "GF Down Note", "GF FEAR"},
         {{"gf sad", 0, 12},
          {"GF Dancing Beat", 0, 30},
          {"GF Dancing Beat Hair blowing", 0, 3},
          {"GF Dancing Beat Hair Landing", 0, 11}}},
        {"assets/shared/images/characters/DAD_ASSETS.xml",
         {"Dad idle dance", "Dad Sing Note UP", "Dad Sing Note RIGHT", "Dad Sing Note DOWN",
          "Dad Sing Note LEFT"},
         {}},
        {"assets/shared/images/characters/bfCar.xml",
         {"BF idle dance", "BF NOTE UP0", "BF NOTE LEFT0", "BF NOTE RIGHT0", "BF NOTE DOWN0",
          "BF NOTE UP MISS", "BF NOTE LEFT MISS", "BF NOTE RIGHT MISS", "BF NOTE DOWN MISS"},
         {}},
        {"assets/shared/images/characters/bfChristmas.xml",
         {"BF idle dance", "BF NOTE UP0", "BF NOTE LEFT0", "BF NOTE RIGHT0", "BF NOTE DOWN0",
          "BF NOTE UP MISS", "BF NOTE LEFT MISS", "BF NOTE RIGHT MISS", "BF NOTE DOWN MISS", "BF HEY"},
         {}},
        {"assets/shared/images/characters/voca_bf.xml",
         {"BF idle dance", "BF NOTE UP0", "BF NOTE LEFT0", "BF NOTE RIGHT0", "BF NOTE DOWN0",
          "BF NOTE UP MISS", "BF NOTE LEFT MISS", "BF NOTE RIGHT MISS", "BF NOTE DOWN MISS", "BF HEY",
          "BF dies", "BF Dead Loop", "BF Dead confirm", "BF idle shaking"},
         {}},
        {"assets/shared/images/characters/bfPixel.xml",
         {"BF IDLE", "BF UP NOTE", "BF LEFT NOTE", "BF RIGHT NOTE", "BF DOWN NOTE", "BF UP MISS",
          "BF LEFT MISS", "BF RIGHT MISS", "BF DOWN MISS"},
         {}},
        {"assets/shared/images/characters/bfPixelsDEAD.xml",
         {"BF Dies pixel", "Retry Loop", "RETRY CONFIRM"},
         {}},
        {"assets/shared/images/characters/gfCar.xml", {}, {{"GF Dancing Beat Hair blowing CAR", 0, 30}}},
        {"assets/shared/images/characters/gfPixel.xml", {}, {{"GF IDLE", 0, 30}}},
        {"assets/shared/images/characters/gfChristmas.xml",
         {"GF Cheer", "GF left note", "GF Right Note", "GF Up Note", "GF Down Note", "GF FEAR"},
         {{"gf sad", 0, 12},
          {"GF Dancing Beat", 0, 30},
          {"GF Dancing Beat Hair blowing", 0, 3},
          {"GF Dancing Beat Hair Landing", 0, 11}}},
        {"assets/images/lmao.xml",
         {"Dad idle dance", "Dad Sing Note UP", "Dad Sing Note RIGHT", "Dad Sing Note DOWN",
          "Dad Sing Note LEFT"},
         {}},
        {"assets/shared/images/characters/tn_rilo_assets.xml",
         {"Rilo Sing Note UP0", "Rilo Sing Note DOWN0", "Rilo Sing Note LEFT0", "Rilo Sing Note RIGHT0",
          "Rilo Sing Note UP MISS", "Rilo Sing Note DOWN MISS", "Rilo Sing Note LEFT MISS",
          "Rilo Sing Note RIGHT MISS", "rilo hey"},
         {{"Rilo idle dance", 0, 31}}},
        {"assets/shared/images/characters/voca_rilo.xml",
         {"Rilo Sing Note UP0", "Rilo Sing Note DOWN0", "Rilo Sing Note LEFT0", "Rilo Sing Note RIGHT0"},
         {{"Rilo idle dance", 0, 31}}},
        {"assets/shared/images/characters/tn_rilo_mad.xml",
         {"Rilo idle dance", "Rilo Sing Note UP", "Rilo Sing Note DOWN", "Rilo Sing Note LEFT",
          "Rilo Sing Note RIGHT", "Rilo Scream Sing Note UP", "Rilo Scream Sing Note DOWN",
          "Rilo Scream Sing Note LEFT", "Rilo Scream Sing Note RIGHT"},
         {}},
        {"assets/shared/images/characters/Mom_Assets.xml",
         {"Mom Idle", "Mom Up Pose", "MOM DOWN POSE", "Mom Left Pose", "Mom Pose Left"},
         {}},
        {"assets/shared/images/characters/momCar.xml",
         {"Mom Idle", "Mom Up Pose", "MOM DOWN POSE", "Mom Left Pose", "Mom Pose Left"},
         {}},
        {"assets/shared/images/characters/Monster_Assets.xml",
         {"monster idle", "monster up note", "monster down", "Monster left note", "Monster Right note"},
         {}},
        {"assets/shared/images/characters/monsterChristmas.xml",
         {"monster idle", "monster up note", "monster down", "Monster left note", "Monster Right note"},
         {}},
        {"assets/shared/images/characters/mom_dad_christmas_assets.xml",
         {"Parent Christmas Idle", "Parent Up Note Dad", "Parent Down Note Dad", "Parent Left Note Dad",
          "Parent Right Note Dad", "Parent Up Note Mom", "Parent Down Note Mom", "Parent Left Note Mom",
          "Parent Right Note Mom"},
         {}},
        {"assets/shared/images/characters/Zeno_TVR_assetss.xml",
         {"Zeno Idle Dance", "zeno Up note0", "Zeno Down Note0", "Zeno NOTE LEFT0", "Zeno Note Right0",
          "Zeno Note Right Miss", "Zeno NOTE LEFT miss", "zeno Up note miss", "Zeno Down Note MISS"},
         {}},
        {"assets/shared/images/characters/rival.xml",
         {"Rival Idle", "RIVAL UP NOTE", "RIVAL LEFT NOTE", "RIVAL RIGHT NOTE", "RIVAL DOWN NOTE",
          "Angry Rival Idle", "Angry Rival UP NOTE", "Angry Rival LEFT NOTE", "Angry Rival RIGHT NOTE",
          "Angry Rival DOWN NOTE"},
         {}},
        {"assets/shared/images/characters/spooky_duo_assets.xml",
         {"spooky UP NOTE", "spooky DOWN note", "note sing left", "spooky sing right"},
         {{"spooky dance idle", 0, 14}}},
        {"assets/shared/images/characters/clown_rilo_assets.xml",
         {"Idle", "Sing Up", "Sing Right", "Sing Down", "Sing Left"},
         {}},
        {"assets/images/weeb/pixelUI/dialogueBox-pixel.xml", {}, {{"Text Box Appear", 0, 4}}},
        {"assets/images/weeb/pixelUI/dialogueBox-rivalMad.xml", {}, {{"RIVAL ANGRY IMPACT SPEECH", 0, 4}}},
        {"assets/images/weeb/pixelUI/dialogueBox-evil.xml", {}, {{"Spirit Textbox spawn", 0, 11}}},
        {"assets/images/weeb/rivalPortrait.xml", {"Rival Portrait Enter"}, {}},
        {"assets/images/weeb/bfPortrait.xml", {"Boyfriend portrait enter"}, {}},
        {"assets/images/weeb/rivalCrazy.xml", {"Rival Pre Explosion"}, {}},
        {"assets/week6/images/weeb/bgFreaks.xml", {}, {{"BG girls group", 0, 29}}},
        {"assets/week4/images/limo/limoDancer.xml", {}, {{"bg dancer sketch PINK", 0, 29}}},
        {"assets/images/pauseAlt/bfLol.xml", {"funnyThing"}, {}},
        {"assets/images/pauseAlt/pauseUI.xml",
         {},
         {{"bluereplay", 0, 0}, {"yellowreplay", 0, 0}, {"bluecancel", 0, 0}, {"cancelyellow", 0, 0}}},
        {"assets/images/expo/gf_rilo.xml", {}, {{"GF Dancing Beat", 0, 30}, {"gf sad", 0, 12}}},
        {"assets/images/expo/carol_speaker.xml", {}, {{"GF Dancing Beat", 0, 30}, {"gf sad", 0, 12}}},
        {"assets/images/expo/voca/voca_gf.xml", {}, {{"GF Dancing Beat", 0, 30}, {"gf sad", 0, 12}}},
        {"assets/images/expo/crowdbump.xml", {"crowdbump", "crowdcheer", "crowdmiss"}, {}},
        {"assets/images/expo/voca/crowd.xml", {"crowdbump", "crowdcheer", "crowdmiss"}, {}},
        {"assets/images/expo/spotlightdance.xml", {}, {{"spotlightdance1", 0, 26}}},
        {"assets/images/expo/chance/endless.xml", {"golf chance time"}, {}},
        {"assets/images/concert/bunch_of_simps.xml", {"Downer Crowd Bob"}, {}},
        {"assets/images/alphabet.xml", glyphPrefixes(), {}},
        {"assets/images/expo/chance/Perfect.xml", {"Perfect"}, {}},
        {"assets/images/expo/Songs/songstart.xml",
         {"Tutorial", "Vude", "Zuvovidur", "Voca", "Endless", "Veggie", "Adore", "SIU", "Vanish", "Secret"},
         {}},
        {"assets/images/logoBumpin.xml", {"logo bumpin"}, {}},
        {"assets/images/gfDanceTitle.xml", {}, {{"gfDance", 0, 30}}},
        {"assets/images/title/start.xml", {"enter"}, {}},
        {"assets/images/menuBG/transIn.xml", {"loading anim"}, {}},
        {"assets/images/menuBG/transOut.xml", {"loading anim"}, {}},
        {"assets/images/menuBG/mainmenuCharacters.xml", menuKeys, {}},
        {"assets/images/menuBG/mainmenuCharactersAlt.xml", menuKeys, {}},
        {"assets/images/menu_shit.xml",
         [] {
             // Yields eight prefixes, the four " block" ones first and then the four " select"
             // ones, such as "storymode block" and "storymode select".
             std::vector<std::string> v = withSuffix(menuKeys, " block");
             for (const std::string& s : withSuffix(menuKeys, " select"))
                 v.push_back(s);
             return v;
         }(),
         {}},
        {"assets/images/menuBG/freeplaybricks.xml", {"freeplay brick", "freeplaybrick select"}, {}},
        {"assets/images/songs/Thumbnails.xml",
         {"Random", "Vude", "Zuvovidur", "Voca", "Endless", "Veggie", "Adore", "SIU", "Vanish"},
         {}},
        {"assets/images/menuBG/difficultybar.xml",
         {"difficulty slider easy", "difficulty slider normal", "difficulty slider hard"},
         {}},
        {"assets/images/campaign_menu_UI_assets.xml", {"lock"}, {}},
        {"assets/images/campaign_menu_UI_characters.xml",
         {"BF idle dance white", "BF HEY!!", "GF Dancing Beat WHITE", "Dad idle dance BLACK LINE",
          "spooky dance idle BLACK LINES", "Zeno Idle Dance", "Mom Idle BLACK LINES", "Parent Christmas Idle",
          "RIVAL idle Black Lines"},
         {}},
        {"assets/images/menuBG/startbutton.xml", {"startbutton"}, {}},
        {"assets/images/expo/reelooTex.xml", {"reeloo"}, {}},
        {"assets/images/menuBG/options_bricks.xml",
         {"keybindbrick0", "keybindbrick select0", "settings_brick0", "settings_brick select0"},
         {}},
    };
    return needs;
}

// Carries no state of its own. It only binds the parameter type, so that each table entry runs and
// reports as a separate test.
class AtlasTest : public ::testing::TestWithParam<AtlasNeed> {};

// The checks go from coarse to fine: file, XML, image, regions, then animations. ASSERT lines
// guard what later lines depend on and end this atlas only, while EXPECT lines let one run list
// every bad frame.
TEST_P(AtlasTest, ReadsAndHasEveryAnimation) {
    const AtlasNeed& need = GetParam();
    const fs::path xml = pack() / need.xml;
    ASSERT_TRUE(fs::exists(xml)) << need.xml;
    std::string error;
    const std::vector<Frame> frames = readAtlas(xml, error);
    // Checked before the frame count, so that broken XML is reported by its message and not as an
    // atlas that happens to be empty.
    ASSERT_EQ(error, "") << need.xml;
    ASSERT_FALSE(frames.empty()) << need.xml;

    // The image beside it holds every region.
    fs::path png = xml;
    // The image is found by name alone: same folder, same stem, .png. An image path written inside
    // the XML is not consulted.
    png.replace_extension(".png");
    const PngSize size = pngSize(png);
    // A missing image and a file that is no PNG both end here. Stopping avoids one misleading
    // "outside the image" message for each frame.
    ASSERT_GT(size.width, 0) << png;
    for (const Frame& f : frames) {
        // A region may touch the right or bottom edge, hence <= on the sums: x 100 with width 28
        // fits an image 128 wide. Regions thinner than one pixel are refused.
        EXPECT_TRUE(f.x >= 0 && f.y >= 0 && f.width >= 1 && f.height >= 1 && f.x + f.width <= size.width &&
                    f.y + f.height <= size.height)
            << need.xml << ": " << f.name << " lies outside the image";
        // Trimming can only take pixels away, so the source is never smaller than the region cut
        // from it.
        EXPECT_TRUE(f.frameWidth >= f.width && f.frameHeight >= f.height) << f.name;
    }

    // Every prefix finds frames, and one animation's frames share one size, so a sprite keeps its
    // place while the animation runs (a mixed-in frame of another animation would not).
    for (const std::string& prefix : need.prefixes) {
        const std::vector<const Frame*> found = byPrefix(frames, prefix);
        // Has to be an ASSERT, because the loop below reads found[0], which does not exist when
        // nothing matched.
        ASSERT_FALSE(found.empty()) << need.xml << ": no frame starts with \"" << prefix << "\"";
        // Source sizes are compared, not region sizes: trimmed frames of one animation may well
        // differ in their regions while their untrimmed pictures agree.
        for (const Frame* f : found)
            EXPECT_TRUE(f->frameWidth == found[0]->frameWidth && f->frameHeight == found[0]->frameHeight)
                << need.xml << ": \"" << prefix << "\" mixes frame sizes at " << f->name;
    }
    // Asks for each number separately, so a failure names the exact index that is absent. The last
    // index is part of the range.
    for (const IndexRange& r : need.indices)
        for (int i = r.first; i <= r.last; ++i)
            EXPECT_NE(byIndex(frames, r.prefix, i), nullptr)
                << need.xml << ": \"" << r.prefix << "\" lacks index " << i;
}

// GoogleTest accepts only letters, digits and underscores in a parameter name and requires each to
// be unique. "assets/images/lmao.xml" becomes "assets_images_lmao_xml", so two paths that differ
// only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Pack, AtlasTest, ::testing::ValuesIn(atlasNeeds()), [](const auto& info) {
    std::string name;
    for (char c : info.param.xml)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// Notes and receptors are both scaled to 70 % of the atlas's first frame and placed at the
// receptor's x, so they only line up when the frames are laid out as follows.
TEST(NoteAtlas, FramesLineUpWithTheirLanes) {
    std::string error;
    // Kept in a named variable for the whole test, because the pointers that byPrefix returns
    // refer into it.
    const std::vector<Frame> frames = readAtlas(pack() / "assets/images/NOTE_assets.xml", error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(frames.empty());
    // The first frame in document order is the yardstick for all that follows, so reordering the
    // atlas can change the outcome. It must also be square, which the next line checks.
    const int size = frames[0].frameWidth;
    EXPECT_EQ(frames[0].frameHeight, size);
    for (const char* lane : {"LEFT", "DOWN", "UP", "RIGHT"}) {
        // at(0) throws when no frame matches, and GoogleTest reports that as a failure; indexing
        // with [0] would be undefined behaviour on the empty list.
        const Frame* f = byPrefix(frames, std::string("arrow") + lane).at(0);
        EXPECT_EQ(f->frameWidth, size) << lane;
    }
    for (const char* lane : {"left", "down", "up", "right"}) {
        // Pressed frames are centred like the static one.
        EXPECT_EQ(byPrefix(frames, std::string(lane) + " press").at(0)->frameWidth, size) << lane;
        // Confirm frames get centerOffsets and then 13 px back: centred when 13 / 0.15 px wider.
        const int confirm = byPrefix(frames, std::string(lane) + " confirm").at(0)->frameWidth;
        // At 70 % scale, 0.3 of the extra width has to be made up, half of it on each side: 0.15 *
        // 86.67 = 13. The expected difference is thus 26 / 0.3 = 86.67, and the tolerance of 2
        // admits 85 to 88 whole pixels.
        EXPECT_NEAR(confirm - size, 2 * 13 / 0.3, 2) << lane;
    }
    for (const char* colour : {"purple", "blue", "green", "red"}) {
        EXPECT_EQ(byPrefix(frames, std::string(colour) + " alone").at(0)->frameWidth, size) << colour;
        // A sustain piece sits at x + width / 2 + 20: its centre is the lane's when 0.7 w + 20 = 0.35 size.
        for (const char* piece : {" hold", " tail"}) {
            // The source width counts here, not the trimmed region, since the formula above is
            // about the full frame as it is placed.
            const int w = byPrefix(frames, std::string(colour) + piece).at(0)->frameWidth;
            // For a size of 160 the lane's centre is at 56, so 0.7 * w must be about 36. A width
            // of 51 gives 55.7 and passes; with the tolerance of 2, widths from 49 to 54 do.
            EXPECT_NEAR(0.7 * w + 20, 0.35 * size, 2) << colour << piece;
        }
    }
}

// Covers single pictures; images that belong to an atlas are tested beside their XML. Names are
// relative to the build folder, and the "nexus" ones lie outside "assets".
TEST(PackImages, EveryLoadedImageExists) {
    std::vector<std::string> images = {
        "nexus/images/logo/default.png",
        "nexus/images/ui/cursor.png",
        "assets/images/healthBar.png",
        "assets/images/combo.png",
        "assets/images/ready.png",
        "assets/images/set.png",
        "assets/images/go.png",
        "assets/images/title/transparency.png",
        "assets/images/vovirezude_logo.png",
        "assets/images/VeskEngineLogo.png",
        "assets/images/menuBG/back.png",
        "assets/images/menuBG/back2.png",
        "assets/images/menuBG/backx.png",
        "assets/images/menuBG/circles.png",
        "assets/images/menuBG/triangles.png",
        "assets/images/menuBG/mainmenubars.png",
        "assets/images/menuBG/freeplaybars.png",
        "assets/images/menuBG/recordsmall.png",
        "assets/images/menuBG/record.png",
        "assets/images/menuBG/storymodebars.png",
        "assets/images/menuBG/settingsbars.png",
        "assets/images/storymenu/week0.png",
        "assets/images/storymenu/week1.png",
        "assets/images/menuDesat.png",
        "assets/shared/images/sick.png",
        "assets/shared/images/stageback.png",
        "assets/shared/images/stagecurtains.png",
        "assets/shared/images/stagefront.png",
        "assets/images/pauseAlt/pauseBG.png",
    };
    for (const char* j : {"sick", "good", "bad", "shit"})
        images.push_back(std::string("assets/images/") + j + ".png");
    // Expands to num0.png through num9.png, one picture per decimal digit.
    for (int d = 0; d < 10; ++d)
        images.push_back("assets/images/num" + std::to_string(d) + ".png");
    for (int i = 0; i < 10; ++i)
        images.push_back("assets/images/menuBG/line" + std::to_string(i) + ".png");
    // Each name is required in two folders, so this loop adds twelve paths, and a picture present
    // in only one of them still fails.
    for (const char* l : {"nightsky", "backlight", "concerttop", "stadiumback", "speakers", "mainstage"}) {
        images.push_back(std::string("assets/images/expo/") + l + ".png");
        images.push_back(std::string("assets/images/expo/voca/") + l + ".png");
    }
    for (const char* i : {"expo/chance/focus_light", "expo/chance/blacksocool", "expo/voca/hell"})
        images.push_back(std::string("assets/images/") + i + ".png");
    // Uses the header reader instead of a plain existence test, so an empty file or one of another
    // format fails as well. EXPECT keeps going and lists all the bad paths in one run.
    for (const std::string& i : images)
        EXPECT_GT(pngSize(pack() / i).width, 0) << i;
}

// Exact sizes for some images, and for the sheets the weaker rule that they divide into whole
// cells and hold enough of them.
TEST(PackImages, FixedSizesMatch) {
    struct Sized {
        const char* path;
        int width, height;
    };
    const Sized sized[] = {{"nexus/images/ui/button.png", 80, 60},
                           {"nexus/images/transitions/diagonal_gradient.png", 128, 128},
                           {"nexus/images/transitions/diamond.png", 544, 32},
                           {"nexus/images/preloader/light.png", 64, 64},
                           {"nexus/images/preloader/corners.png", 64, 64}};
    for (const Sized& s : sized) {
        // A missing or invalid file reads as 0 by 0 and so fails both comparisons; no separate
        // existence check is needed.
        const PngSize got = pngSize(pack() / s.path);
        EXPECT_EQ(got.width, s.width) << s.path;
        EXPECT_EQ(got.height, s.height) << s.path;
    }
    // The pixel note sheets are cut into fixed cells by frame number: whole cells, enough of
    // them for the highest index asked (the confirm frames 16 + lane, the tail ends 4 + lane),
    // in the pixel week's library and where a lookup without a library ends.
    struct Cells {
        const char* path;
        // width and height describe one cell, not the sheet. atLeast is a count, so it is one more
        // than the highest index, because cells are numbered from 0.
        int width, height, atLeast;
    };
    // The counts follow from four lanes, 0 to 3: the last confirm frame is 16 + 3 = 19, which
    // needs 20 cells, and the last tail end is 4 + 3 = 7, which needs 8.
    const Cells cells[] = {{"assets/week6/images/weeb/pixelUI/arrows-pixels.png", 17, 17, 20},
                           {"assets/images/weeb/pixelUI/arrows-pixels.png", 17, 17, 20},
                           {"assets/week6/images/weeb/pixelUI/arrowEnds.png", 7, 6, 8},
                           {"assets/images/weeb/pixelUI/arrowEnds.png", 7, 6, 8}};
    for (const Cells& c : cells) {
        const PngSize got = pngSize(pack() / c.path);
        // Needed before the remainders: a missing file has width 0, and 0 % 17 is 0, so it would
        // pass as made of whole cells.
        ASSERT_GT(got.width, 0) << c.path;
        EXPECT_EQ(got.width % c.width, 0) << c.path;
        EXPECT_EQ(got.height % c.height, 0) << c.path;
        // Only the total matters, not the arrangement: 68 by 85 gives 4 * 5 = 20 cells of 17 by
        // 17, and any other grid with as many would do.
        EXPECT_GE((got.width / c.width) * (got.height / c.height), c.atLeast) << c.path;
    }
    // Health icons: 150-pixel cells, at least cells 0 to 30, whole cells only.
    const PngSize grid = pngSize(pack() / "assets/images/iconGrid.png");
    ASSERT_GT(grid.width, 0);
    EXPECT_EQ(grid.width % 150, 0);
    EXPECT_EQ(grid.height % 150, 0);
    // Cells 0 to 30 make 31. A sheet of 1500 by 450 has only 10 * 3 = 30 and fails, while 1500 by
    // 600 has 40 and passes.
    EXPECT_GE((grid.width / 150) * (grid.height / 150), 31);
}

TEST(PackData, OffsetsFilesCoverTheirAnimations) {
    // Maps the character name, which is also the stem of its offsets file, to the animations that
    // file must mention. Extra animations in a file are allowed.
    const std::map<std::string, std::vector<std::string>> characters = {
        {"bf",
         {"idle", "singUP", "singLEFT", "singRIGHT", "singDOWN", "singUPmiss", "singLEFTmiss",
          "singRIGHTmiss", "singDOWNmiss", "hey", "firstDeath", "deathLoop", "deathConfirm", "scared"}},
        {"gf",
         {"cheer", "singLEFT", "singRIGHT", "singUP", "singDOWN", "sad", "danceLeft", "danceRight",
          "hairBlow", "hairFall", "scared"}},
        {"dad", {"idle", "singUP", "singRIGHT", "singDOWN", "singLEFT"}},
        {"bf-car",
         {"idle", "singUP", "singLEFT", "singRIGHT", "singDOWN", "singUPmiss", "singLEFTmiss",
          "singRIGHTmiss", "singDOWNmiss"}},
        {"bf-christmas",
         {"idle", "singUP", "singLEFT", "singRIGHT", "singDOWN", "singUPmiss", "singLEFTmiss",
          "singRIGHTmiss", "singDOWNmiss", "hey"}},
        {"bf-pixel",
         {"idle", "singUP", "singLEFT", "singRIGHT", "singDOWN", "singUPmiss", "singLEFTmiss",
          "singRIGHTmiss", "singDOWNmiss"}},
        {"bf-pixel-dead", {"singUP", "firstDeath", "deathLoop", "deathConfirm"}},
        {"bf-voca",
         {"idle", "singUP", "singLEFT", "singRIGHT", "singDOWN", "singUPmiss", "singLEFTmiss",
          "singRIGHTmiss", "singDOWNmiss", "hey", "firstDeath", "deathLoop", "deathConfirm", "scared"}},
        {"gf-car", {"singUP", "danceLeft", "danceRight"}},
        {"gf-pixel", {"singUP", "danceLeft", "danceRight"}},
        {"gf-christmas",
         {"cheer", "singLEFT", "singRIGHT", "singUP", "singDOWN", "sad", "danceLeft", "danceRight",
          "hairBlow", "hairFall", "scared"}},
        {"mom", {"idle", "singUP", "singDOWN", "singLEFT", "singRIGHT"}},
        {"mom-car", {"idle", "singUP", "singDOWN", "singLEFT", "singRIGHT"}},
        {"monster", {"idle", "singUP", "singDOWN", "singLEFT", "singRIGHT"}},
        {"monster-christmas", {"idle", "singUP", "singDOWN", "singLEFT", "singRIGHT"}},
        {"parents-christmas",
         {"idle", "singUP", "singDOWN", "singLEFT", "singRIGHT", "singUP-alt", "singDOWN-alt", "singLEFT-alt",
          "singRIGHT-alt"}},
        {"zeno",
         {"idle", "singUP", "singDOWN", "singLEFT", "singRIGHT", "singRIGHTmiss", "singLEFTmiss",
          "singUPmiss", "singDOWNmiss"}},
        {"rival", {"idle", "singUP", "singLEFT", "singRIGHT", "singDOWN"}},
        {"rival-angry", {"idle", "singUP", "singLEFT", "singRIGHT", "singDOWN"}},
        {"spirit", {"idle", "singUP", "singRIGHT", "singLEFT", "singDOWN"}},
        {"spooky", {"singUP", "singDOWN", "singLEFT", "singRIGHT", "danceLeft", "danceRight"}},
    };
    for (const auto& [name, animations] : characters) {
        // The name goes in unchanged, hyphens included: "bf-car" leads to "bf-carOffsets.txt".
        const fs::path file = pack() / ("assets/shared/images/characters/" + name + "Offsets.txt");
        // This stops the whole test, not just one character, so the characters that come later in
        // the map's order are not looked at in that run.
        ASSERT_TRUE(fs::exists(file)) << file;
        std::istringstream lines(readPackText(file));
        std::set<std::string> seen;
        // A final line break adds no extra line with getline, but a blank line in between is read
        // as a line and then fails the number check.
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string anim, x, y;
            // Extraction splits at any white space and leaves a variable empty when a field is
            // absent. The empty text does not parse, so a line with too few fields is caught
            // below; further fields are ignored.
            fields >> anim >> x >> y;
            EXPECT_TRUE(parseInt(x) && parseInt(y)) << name << ": " << line;
            // Collected for the check after the loop, since the order of lines in the file is free
            // and a repeated animation is accepted.
            seen.insert(anim);
        }
        for (const std::string& a : animations)
            EXPECT_TRUE(seen.count(a)) << name << " lacks " << a;
    }
}

// The spirit's packer text, read by the reader's rules: "name = x y width height" per line, every
// frame whole inside the image, which is found with the library and without it.
TEST(PackData, SpiritPackerSheetReads) {
    const std::string text = readPackText(pack() / "assets/shared/images/characters/spirit.txt");
    ASSERT_FALSE(text.empty());
    const PngSize size = pngSize(pack() / "assets/shared/images/characters/spirit.png");
    ASSERT_GT(size.width, 0);
    // A lookup without a library ends at a different folder depending on the level, so both copies
    // must be byte for byte the same. The size check above has already shown that the shared one
    // can be read, which rules out two missing files comparing as equal.
    EXPECT_EQ(readPackText(pack() / "assets/images/characters/spirit.png"),
              readPackText(pack() / "assets/shared/images/characters/spirit.png"));
    // Holds the distinct width and height pairs met for each prefix. Since a set drops repeats,
    // its size directly tells whether the frames of an animation agree.
    std::map<std::string, std::set<std::pair<long, long>>> sizes; // per prefix
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Splitting at the equals sign and not at white space lets a name contain spaces, as "idle
        // spirit_" and "spirit down_" do.
        const size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        std::string name = line.substr(0, eq);
        // Removes the blanks between the name and the equals sign. Leading blanks are kept, and a
        // name that has them would match none of the prefixes below.
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        std::istringstream fields(line.substr(eq + 1));
        // In file order: x, y, width, height. The array is filled completely before it is read,
        // because a field that does not parse ends the test.
        long v[4];
        for (long& x : v) {
            std::string f;
            fields >> f;
            const auto parsed = parseInt(f);
            ASSERT_TRUE(parsed) << line;
            x = *parsed;
        }
        // Unlike the XML atlas, all four values are whole numbers here, and both dimensions have
        // to be above zero. Touching the far edges is allowed.
        EXPECT_TRUE(v[0] >= 0 && v[1] >= 0 && v[2] > 0 && v[3] > 0 && v[0] + v[2] <= size.width &&
                    v[1] + v[3] <= size.height)
            << line;
        // Only width and height are recorded; positions naturally differ between frames. A name
        // with none of these prefixes is still checked against the image bounds above.
        for (const char* prefix : {"idle spirit_", "up_", "right_", "left_", "spirit down_"})
            if (name.rfind(prefix, 0) == 0) sizes[prefix].insert({v[2], v[3]});
    }
    // Indexing the map creates an empty set for a prefix that never occurred, so the count is 0
    // when frames are missing and 2 or more when sizes are mixed. Only exactly 1 passes.
    for (const char* prefix : {"idle spirit_", "up_", "right_", "left_", "spirit down_"})
        EXPECT_EQ(sizes[prefix].size(), 1u) << prefix << ": missing, or frames of mixed sizes";
}

TEST(PackData, IntroTextLinesHaveTwoParts) {
    const std::string text = readPackText(pack() / "assets/data/introText.txt");
    // Also the condition for text.back() below, which is undefined on an empty string.
    ASSERT_FALSE(text.empty());
    // The text was read in binary, so a Windows line ending would show up here and not be
    // translated away on any platform.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.back(), '\n'); // a trailing line break would add an empty entry
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Only the first "--" separates. "ab--cd" has it at 2, and both parts are non-empty
        // because 2 > 0 and 2 + 2 < 6. A blank line has no separator and stops the test.
        const size_t split = line.find("--");
        ASSERT_NE(split, std::string::npos) << line;
        EXPECT_GT(split, 0u) << line;
        EXPECT_LT(split + 2, line.size()) << line;
    }
}

// Looks at the first four bytes only, enough to tell a font from a placeholder or a wrong format,
// and does not parse the tables.
TEST(PackData, FontsAreFontFiles) {
    for (const char* f :
         {"assets/fonts/arialbd.ttf", "assets/fonts/tuvolo_bold.otf", "assets/fonts/tuvolo.otf",
          "assets/fonts/pixel.otf", "assets/fonts/shit.ttf", "assets/fonts/vcr.ttf",
          "nexus/fonts/nexuspixel22.ttf", "nexus/fonts/nexsans.ttf"}) {
        // substr at position 0 is valid even on an empty string, so a missing font gives an empty
        // head and fails the comparison without throwing.
        const std::string head = readPackText(pack() / f).substr(0, 4);
        // The explicit length 4 is essential: the first tag begins with a zero byte, and a string
        // built from the literal alone would be empty. The three tags are TrueType outlines,
        // OpenType with CFF outlines, and the older Apple TrueType form.
        EXPECT_TRUE(head == std::string("\0\1\0\0", 4) || head == "OTTO" || head == "true") << f;
    }
    EXPECT_TRUE(fs::exists(pack() / "assets/fonts/LICENSE.txt"));
    EXPECT_TRUE(fs::exists(pack() / "nexus/fonts/LICENSE.txt"));
}

// The ids every manifest lists, by library name.
using Listed = std::map<std::string, std::set<std::string>>;
Listed listedIds() {
    // Filled from whatever manifests the folder holds, so a new library takes part in the lookups
    // without a change here. The iterator's order is unspecified, but the sets make the result
    // independent of it.
    Listed listed;
    for (const auto& entry : fs::directory_iterator(pack() / "manifest")) {
        if (entry.path().extension() != ".json") continue;
        // Malformed JSON throws, which fails the calling test. The value is const, so looking up a
        // key cannot add it; "name" and "assets" must be present in each manifest.
        const nlohmann::json manifest = nlohmann::json::parse(readPackText(entry.path()));
        for (const auto& asset : manifest["assets"])
            listed[manifest["name"]].insert(asset["id"].get<std::string>());
    }
    return listed;
}

// The game's path rule: a named library gives its own id; without one the current level's
// library is tried, then "shared", then the default one. The id found must be listed, and its
// file must exist.
std::optional<std::string> resolve(Listed& listed, const std::string& file,
                                   const std::optional<std::string>& library,
                                   const std::optional<std::string>& level) {
    // Tries one library and gives the id or nothing. Indexing the map for a library without a
    // manifest inserts an empty set, which is why resolve takes the map as non-const; the lookup
    // then simply finds nothing.
    const auto in = [&](const std::string& lib) -> std::optional<std::string> {
        // The default library has no folder of its own: "images/lmao.png" becomes
        // "assets/images/lmao.png" there, but "assets/week6/images/lmao.png" in week6.
        const std::string id = lib == "default" ? "assets/" + file : "assets/" + lib + "/" + file;
        // Both conditions are needed: a file on disk that no manifest lists does not count, and
        // neither does a listed id without its file.
        if (listed[lib].count(id) && fs::exists(pack() / id)) return id;
        return std::nullopt;
    };
    // Naming a library is final. If it lacks the file the lookup fails, with no fallback to
    // "shared" or the default one.
    if (library) return in(*library);
    // "shared" is tried only when there is a level. The spirit's picture is thus found under
    // assets/shared in a level that lacks its own, but must also exist under assets/images for a
    // lookup with no level.
    if (level)
        for (const std::string& lib : {*level, std::string("shared")})
            if (auto id = in(lib)) return id;
    return in("default");
}

// A request as a screen makes it. An empty library means that the search order applies; a set one
// confines the lookup to that library.
struct Lookup {
    std::string file;
    std::optional<std::string> library;
};

// The lookups of the pixel week, the dialogue box, the intros and the alternative pause screen,
// resolved as the game's path rule does. Each must end at a file its library lists, with the
// level of the first week, of the pixel week and with none.
TEST(PackManifests, NamedAssetsResolveInEveryLevel) {
    Listed listed = listedIds();
    // The note sheet is listed both with and without its library, because the two requests can end
    // at different files and each has to succeed.
    std::vector<Lookup> lookups = {
        {"images/weeb/pixelUI/arrows-pixels.png", "week6"},
        {"images/weeb/pixelUI/arrowEnds.png", "week6"},
        {"images/weeb/pixelUI/arrows-pixels.png", std::nullopt},
        {"images/weeb/bgFreaks.png", "week6"},
        {"images/weeb/bgFreaks.xml", "week6"},
        {"images/limo/limoDancer.png", "week4"},
        {"images/limo/limoDancer.xml", "week4"},
        {"images/characters/spirit.txt", "shared"},
        {"images/characters/spirit.png", std::nullopt},
        {"images/lmao.png", std::nullopt},
        {"images/weeb/spiritFaceForward.png", std::nullopt},
        {"images/weeb/pixelUI/hand_textbox.png", std::nullopt},
        {"images/pauseAlt/pauseBG.png", std::nullopt},
        {"data/rival/rivalDialogue.txt", std::nullopt},
        {"data/roses/rosesDialogue.txt", std::nullopt},
        {"data/thorns/thornsDialogue.txt", std::nullopt},
        {"data/endless/endlessLyrics.txt", std::nullopt},
        {"music/Recess.ogg", std::nullopt},
        {"music/RecessScary.ogg", std::nullopt},
    };
    // These keys stand for atlases, so each needs its picture and its XML; a missing half fails
    // under its own name.
    for (const char* key : {"weeb/pixelUI/dialogueBox-pixel", "weeb/pixelUI/dialogueBox-rivalMad",
                            "weeb/pixelUI/dialogueBox-evil", "weeb/rivalPortrait", "weeb/bfPortrait",
                            "weeb/rivalCrazy", "pauseAlt/bfLol", "pauseAlt/pauseUI"})
        for (const char* ext : {".png", ".xml"})
            lookups.push_back({std::string("images/") + key + ext, std::nullopt});
    for (const char* sound : {"ANGRY_TEXT_BOX", "ANGRY", "clickText", "pixelText", "Rival_Dies",
                              "Lights_Shut_off", "Lights_Turn_On", "Crowd"})
        lookups.push_back({std::string("sounds/") + sound + ".ogg", std::nullopt});
    // With a library named, the level makes no difference to the result. The three levels matter
    // for the other lookups, which may stop at the level's library, at "shared" or at the default
    // one.
    for (const Lookup& l : lookups)
        for (const std::optional<std::string>& level :
             {std::optional<std::string>("week1"), std::optional<std::string>("week6"),
              std::optional<std::string>()})
            EXPECT_TRUE(resolve(listed, l.file, l.library, level))
                << l.file << " with library " << l.library.value_or("none") << ", level "
                << level.value_or("none");
}

// The dialogue files, read as the game reads them (whole text trimmed, split at line breaks,
// each line trimmed): every line names the left or the right speaker between two colons.
TEST(PackData, DialogueLinesNameTheirSpeaker) {
    for (const char* song : {"rival", "roses", "thorns"}) {
        const std::string text =
            readPackText(pack() / "assets/data" / song / (std::string(song) + "Dialogue.txt"));
        ASSERT_FALSE(text.empty()) << song;
        EXPECT_EQ(text.find('\r'), std::string::npos);
        std::istringstream lines(text);
        std::set<std::string> speakers;
        for (std::string line; std::getline(lines, line);) {
            // Rules out blank lines and makes line[0] valid. It is an ASSERT because the steps
            // below index and cut the line without checking again.
            ASSERT_GE(line.size(), 3u) << song;
            ASSERT_EQ(line[0], ':') << song << ": " << line;
            // The search starts at 1 to get past the opening colon, which would otherwise be found
            // again.
            const size_t second = line.find(':', 1);
            ASSERT_NE(second, std::string::npos) << line;
            // In ":bf:Hello" the second colon is at 3, so two characters from position 1 give
            // "bf". The text begins at 4, which the next check requires to lie inside the line.
            speakers.insert(line.substr(1, second - 1));
            EXPECT_LT(second + 1, line.size()) << "no text: " << line;
        }
        // Comparing whole sets checks both directions: each of the two speakers must have a line
        // somewhere in the file, and a misspelt third name fails.
        EXPECT_EQ(speakers, (std::set<std::string>{"bf", "dad"})) << song;
    }
}

// Every picture, atlas, sound, music, text and video key the menus, the caching screen, the
// pause and game-over screens, the title screen's hidden song and the video screens load, as
// they load them (no library; the songs from "songs"), found in the first week's level and with
// none.
TEST(PackManifests, MenuAndScreenKeysResolve) {
    Listed listed = listedIds();
    std::vector<Lookup> lookups;
    for (const char* image : {"title/transparency", "vovirezude_logo", "VeskEngineLogo",
                              "menuBG/mainmenubars", "menuBG/freeplaybars", "menuBG/recordsmall",
                              "menuBG/record", "menuBG/storymodebars", "storymenu/week0", "storymenu/week1"})
        lookups.push_back({std::string("images/") + image + ".png", std::nullopt});
    // Lists keys without an extension and asks for picture and XML of each, so an atlas whose two
    // halves are not both listed in a manifest is noticed.
    for (const char* atlas :
         {"logoBumpin", "gfDanceTitle", "title/start", "menuBG/transIn", "menuBG/transOut",
          "menuBG/mainmenuCharacters", "menuBG/mainmenuCharactersAlt", "menu_shit", "menuBG/freeplaybricks",
          "songs/Thumbnails", "menuBG/difficultybar", "campaign_menu_UI_assets",
          "campaign_menu_UI_characters", "menuBG/startbutton", "expo/reelooTex"})
        for (const char* ext : {".png", ".xml"})
            lookups.push_back({std::string("images/") + atlas + ext, std::nullopt});
    // The keys gathered here get their folder and the .ogg ending further down, so the loops in
    // between add bare names only.
    std::vector<std::string> sounds = {"startscreenEnter", "confirmMenu", "scrollMenu", "cancelMenu"};
    std::vector<std::string> music = {"freakyMenu", "breakfast"};
    for (int i = 1; i <= 4; ++i)
        sounds.push_back("Cheer" + std::to_string(i));
    // Each suffix brings one sound and two pieces of music; "-pixel" adds tvr_loss_sfx-pixel,
    // gameOver-pixel and gameOverEnd-pixel.
    for (const char* suffix : {"", "-pixel", "-rilo"}) { // the game-over screen's three sets
        sounds.push_back(std::string("tvr_loss_sfx") + suffix);
        music.push_back(std::string("gameOver") + suffix);
        music.push_back(std::string("gameOverEnd") + suffix);
    }
    for (const std::string& key : sounds)
        lookups.push_back({"sounds/" + key + ".ogg", std::nullopt});
    for (const std::string& key : music)
        lookups.push_back({"music/" + key + ".ogg", std::nullopt});
    for (const char* video : {"loidcutscene", "endurancecutscene", "vocacutscene", "creditsend", "tenvar"})
        lookups.push_back({std::string("videos/") + video + ".mp4", std::nullopt});
    // Stands apart from the loop above because it lies in a subfolder and has a different
    // extension.
    lookups.push_back({"videos/daWeirdVid/dontDelete.webm", std::nullopt});
    for (const char* text :
         {"data/freeplaySonglist.txt", "data/introText.txt", "data/infinite/infinite.json",
          "data/characterList.txt", "data/gfVersionList.txt", "data/stageList.txt", "data/noteStyleList.txt"})
        lookups.push_back({text, std::nullopt});
    // The free-play previews and the hidden song's audio.
    for (const char* song :
         {"tutorial", "vude", "zuvovidur", "voca", "endless", "veggie", "adore", "siu", "vanish", "infinite"})
        for (const char* part : {"/Inst.ogg", "/Voices.ogg"})
            lookups.push_back({std::string(song) + part, std::string("songs")});
    // Sounds, pictures and texts have to be reachable both inside a level and outside one. The
    // song files name their library, so they resolve the same way in both rounds.
    for (const Lookup& l : lookups)
        for (const std::optional<std::string>& level :
             {std::optional<std::string>("week1"), std::optional<std::string>()})
            EXPECT_TRUE(resolve(listed, l.file, l.library, level))
                << l.file << " with library " << l.library.value_or("none") << ", level "
                << level.value_or("none");
    // The hidden song has its normal chart only: the title screen loads no other.
    for (const char* other :
         {"assets/data/infinite/infinite-easy.json", "assets/data/infinite/infinite-hard.json"})
        EXPECT_FALSE(fs::exists(pack() / other)) << other;
}

// Every file a manifest lists exists, and the atlases are listed in their own library.
TEST(PackManifests, ListExistingFiles) {
    // Holds paths, whereas listedIds collects ids. The paths are what is looked up on disk and
    // compared with the atlas table below.
    std::map<std::string, std::set<std::string>> listed;
    // A fixed list, so the test also fails when one of these four manifests is missing altogether,
    // which a scan of the folder would not notice.
    for (const char* library : {"default", "shared", "week4", "week6"}) {
        const std::string text = readPackText(pack() / "manifest" / (std::string(library) + ".json"));
        ASSERT_FALSE(text.empty()) << library;
        const nlohmann::json manifest = nlohmann::json::parse(text);
        // The lookups group ids by the name written inside the manifest, so it has to agree with
        // the file name.
        EXPECT_EQ(manifest["name"], library);
        for (const auto& asset : manifest["assets"]) {
            const std::string path = asset["path"];
            EXPECT_TRUE(fs::exists(pack() / path)) << path;
            listed[library].insert(path);
        }
    }
    // Reuses the atlas table, which ties the two together: an atlas that the tests read from disk
    // must also be one that its library lists.
    for (const AtlasNeed& need : atlasNeeds()) {
        std::string library = "default";
        // The library follows from the folder: "assets/week6/images/weeb/bgFreaks.xml" belongs to
        // week6, while "assets/images/lmao.xml" matches none of the three and stays with the
        // default one. The slash after the name keeps a longer folder name from matching.
        for (const char* own : {"shared", "week4", "week6"})
            if (need.xml.rfind(std::string("assets/") + own + "/", 0) == 0) library = own;
        // Cuts the last four characters, so each path in the table must end in ".xml". The picture
        // is then required in the same library as its atlas.
        std::string png = need.xml.substr(0, need.xml.size() - 4) + ".png";
        EXPECT_TRUE(listed[library].count(need.xml)) << need.xml;
        EXPECT_TRUE(listed[library].count(png)) << png;
    }
}

} // namespace
