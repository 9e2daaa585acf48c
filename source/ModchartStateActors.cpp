// What script functions act on: actors by id, the script's picture sprites, character
// exchanges and field reads of the play screen.
// Sections: actors, Lua sprites, characters and fields.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>
#include <vector>

#include "nexus/NxG.h"
#include "platform/display/Error.h"
#include "platform/display/FileBytes.h"
#include "platform/display/Matrix.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "runtime/Text.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/HealthIcon.h"
#include "source/LuaSandbox.h"
#include "source/ModchartState.h"
#include "source/Paths.h"
#include "source/PlayState.h"

// ---- actors ----

rt::Dynamic ModchartState::getActorByName(const std::string& id) {
    if (id == "boyfriend") return rt::Dynamic(PlayState::boyfriend);
    if (id == "dad") return rt::Dynamic(PlayState::dad);
    if (id == "girlfriend") return rt::Dynamic(PlayState::gf);
    auto sprite = luaSprites.find(id);
    if (sprite != luaSprites.end()) {
        // A destroyed sprite has no scale, origin or graphic left for the actor calls to use.
        if (!sprite->second || !sprite->second->scale) {
            traceScriptProblem("no actor \"" + id.substr(0, 40) + "\": its picture is gone");
            return rt::Dynamic();
        }
        return rt::Dynamic(sprite->second);
    }
    if (const std::optional<Int> index = rt::parseInt(id)) {
        const Ref<NxTypedGroup<NxSprite>> strums = PlayState::strumLineNotes;
        if (!strums || *index < 0 || size_t(*index) >= strums->members->size()) return rt::Dynamic();
        return rt::Dynamic(strums->members->at(size_t(*index)));
    }
    return rt::Reflect::getProperty(std::static_pointer_cast<rt::Object>(PlayState::instance), id);
}

// ---- Lua sprites ----

namespace {

// The picture's file when it lies inside the song's data folder, links resolved; a picture
// name comes from the script and a song key from the chart, so neither may lead elsewhere.
std::optional<std::filesystem::path> scriptPictureFile(const std::string& key, const std::string& fileName) {
    if (key.empty() || fileName.find('\0') != std::string::npos) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return std::nullopt;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(cwd / "assets" / "data" / key, ec);
    if (ec) return std::nullopt;
    const std::filesystem::path file =
        std::filesystem::weakly_canonical(cwd / ("assets/data/" + key + "/" + fileName + ".png"), ec);
    if (ec) return std::nullopt;
    auto [inFolder, inFile] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    if (inFolder != folder.end() || inFile == file.end()) return std::nullopt;
    return file;
}

// What a picture costs the script's budget. It is read, decoded and shrunk to the game area on
// the decoding workers, which the call waits for at its end (or when it needs the room they
// hold). No instruction sees that work, so it is charged as it is queued, at what it takes on
// one core against a plain instruction's time (bench_script_prices): a machine of two cores may
// have no other core free for it. A pixel costs kPixelCost to convert and shrink, and
// kRawByteCost for each byte of its rows in the file's format (inflated and unfiltered;
// kWideRawByteCost for 16-bit samples), twice that for interlaced rows; the memory the picture
// holds while it is made (its file, its pixels and the shrunk copy) costs what the script's own
// allocations cost a byte.
constexpr int64_t kPixelCost = 2;
constexpr int64_t kRawByteCost = 2;
// A 16-bit sample is narrowed to 8 bits besides: its rows' bytes cost half as much again.
constexpr int64_t kWideRawByteCost = 3;

// The bytes a row of the picture holds for each pixel in the file, in eighths (a pixel of a
// 1-bit grey picture is one eighth of a byte), from the header's bit depth and colour type; 64
// for a header it cannot read, the most there is.
int64_t rawEighthsPerPixel(const std::vector<uint8_t>& head) {
    if (head.size() < 29) return 64;
    const int depth = head[24], colour = head[25];
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    return std::clamp<int64_t>(int64_t(depth) * channels, 1, 64);
}

// Pictures being made, with the script memory their making holds.
struct PendingPicture {
    std::unique_ptr<LuaSandbox::HostBytes> held;
    Ref<display::BitmapData> picture;
};
std::vector<PendingPicture> pendingPictures;

// The picture at file for a script, made on a decoding worker: its size is read from its header
// and bounded before anything else is read, and the file, its pixels and the shrunk copy count
// in the script's memory until the picture is made. Null with a trace for a picture that is
// missing, not a PNG or too large, and for one the budget has no room for (the call is then cut);
// fails the script call when the memory cap has no room for it. A file whose header passed but
// whose rest cannot be decoded leaves its picture clear, traced when the call ends.
Ref<display::BitmapData> startScriptPicture(const std::filesystem::path& file, const std::string& fileName,
                                            const std::string& id) {
    const std::string shown = "no script picture \"" + fileName.substr(0, 40) + "\": ";
    // Refused for its size, the picture is named as the script knows it, by its id.
    const std::string tooLarge = "no script picture \"" + rt::cutAtCharacter(id, 40) + "\" from \"" +
                                 rt::cutAtCharacter(file.filename().string(), 40) + "\": ";
    const std::uintmax_t size = display::regularFileSize(file.string());
    if (size == 0) {
        TRACE(shown, "missing or not a file");
        return nullptr;
    }
    if (size > ModchartState::MAX_PICTURE_FILE_BYTES) {
        TRACE(tooLarge, "larger than ", ModchartState::MAX_PICTURE_FILE_BYTES, " bytes");
        return nullptr;
    }
    std::vector<uint8_t> head(display::BitmapData::PNG_HEADER_BYTES);
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
    Int width = 0, height = 0;
    try {
        std::tie(width, height) = display::BitmapData::pngHeaderSize(head);
    } catch (const display::Error& e) {
        TRACE(shown, "not a PNG image (", e.what(), ")");
        return nullptr;
    }
    const int64_t pixels = int64_t(width) * int64_t(height);
    if (pixels > ModchartState::MAX_PICTURE_PIXELS) {
        TRACE(tooLarge, width, "x", height, " pixels, more than the ", ModchartState::MAX_PICTURE_PIXELS,
              " a script picture may have");
        return nullptr;
    }
    // Shrunk to fit the game area, never enlarged, onto a transparent canvas of its size.
    const Float scale = std::min({Float(NxG::width) / width, Float(NxG::height) / height, 1.0});
    const Int shownWidth = std::max<Int>(1, rt::floatToInt(width * scale));
    const Int shownHeight = std::max<Int>(1, rt::floatToInt(height * scale));

    auto held = std::make_unique<LuaSandbox::HostBytes>(ModchartState::lua);
    const size_t bytes = size_t(size) + size_t(pixels) * 4 + size_t(shownWidth) * size_t(shownHeight) * 4;
    if (!held->hold(bytes)) {
        ModchartState::awaitPictures(); // the pictures still being made give their room back
        if (!held->hold(bytes)) throw rt::Error("not enough memory");
    }
    const bool interlaced = head.size() > 28 && head[28] != 0;
    const bool wide = head.size() > 24 && head[24] == 16;
    const int64_t rowCost = pixels * rawEighthsPerPixel(head) * (wide ? kWideRawByteCost : kRawByteCost) / 8 *
                            (interlaced ? 2 : 1);
    if (ModchartState::lua &&
        !LuaSandbox::charge(ModchartState::lua,
                            pixels * kPixelCost + rowCost + int64_t(bytes) * LuaSandbox::ALLOCATED_BYTE_COST))
        return nullptr;
    const std::string what = "script picture \"" + fileName.substr(0, 40) + "\"";
    auto picture = display::BitmapData::drawnLater(shownWidth, shownHeight, [=, path = file.string()] {
        std::optional<std::vector<uint8_t>> bytes = display::readFileBytes(path, size);
        if (!bytes) throw display::Error("Cannot read " + what);
        // The file may have changed since its header was read: the size held and charged binds.
        if (display::BitmapData::pngHeaderSize(*bytes) != std::make_pair(width, height))
            throw display::Error("Cannot decode PNG " + what + ": it changed while it was read");
        const Ref<display::BitmapData> decoded = display::BitmapData::fromPNGBytes(*bytes, what);
        bytes.reset();
        const Ref<display::BitmapData> canvas = make<display::BitmapData>(shownWidth, shownHeight, true, 0);
        const auto matrix = make<display::Matrix>();
        matrix->scale(scale, scale);
        canvas->draw(*decoded, matrix.get(), nullptr, std::nullopt, nullptr, true);
        return canvas;
    });
    pendingPictures.push_back({std::move(held), picture});
    return picture;
}

} // namespace

void ModchartState::awaitPictures() {
    std::vector<PendingPicture> pending = std::move(pendingPictures);
    pendingPictures.clear();
    // The last queued first: those no worker has taken yet are drawn here meanwhile.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        it->picture->await();
}

void ModchartState::forgetLuaSprites() {
    luaSprites.clear();
}

std::string ModchartState::makeLuaSprite(const std::string& fileName, const std::string& id,
                                         Bool drawBehind) {
    if (id.size() > MAX_SPRITE_ID) {
        traceScriptProblem("no script picture under an id longer than " + std::to_string(MAX_SPRITE_ID) +
                           " bytes");
        return id;
    }
    const std::string key = Paths::songFolder(PlayState::SONG.get("song").toString());
    const std::optional<std::filesystem::path> file = scriptPictureFile(key, fileName);
    if (!file) {
        TRACE("no script picture \"", fileName.substr(0, 40), "\": outside the song's folder");
        return id;
    }
    // The memory held for the picture is bounded and its work charged by its size, so the CPU
    // ceiling leaves it out: a slow machine's page faults must not cut a song's pictures.
    const LuaSandbox::CeilingPause pause;
    const Ref<display::BitmapData> pixels = startScriptPicture(*file, fileName, id);
    if (!pixels) return id;
    auto sprite = make<NxSprite>(0, 0);
    sprite->set_pixels(pixels);
    luaSprites[id] = sprite;

    const Ref<PlayState> play = PlayState::instance;
    if (!play) return id;
    if (drawBehind) {
        // The picture takes the lowest of the three freed slots; the opponent, finding none
        // left, is appended and drawn last.
        for (const Ref<NxBasic>& character :
             {Ref<NxBasic>(PlayState::gf), Ref<NxBasic>(PlayState::boyfriend), Ref<NxBasic>(PlayState::dad)})
            if (character) play->removeObject(character);
        play->addObject(sprite);
        for (const Ref<NxBasic>& character :
             {Ref<NxBasic>(PlayState::gf), Ref<NxBasic>(PlayState::boyfriend), Ref<NxBasic>(PlayState::dad)})
            if (character) play->addObject(character);
    } else {
        play->addObject(sprite);
    }
    return id;
}

// ---- characters and fields ----

void ModchartState::changeDadCharacter(const std::string& name) {
    const Ref<PlayState> play = PlayState::instance;
    const Ref<Character> old = PlayState::dad;
    const Float x = old ? old->x : 0, y = old ? old->y : 0;
    if (play && old) play->removeObject(old);
    PlayState::dad = make<Character>(x, y, name, false);
    if (play) {
        play->addObject(PlayState::dad);
        if (play->iconP2) play->iconP2->animation->play(name);
    }
}

void ModchartState::changeBoyfriendCharacter(const std::string& name) {
    const Ref<PlayState> play = PlayState::instance;
    const Ref<Boyfriend> old = PlayState::boyfriend;
    const Float x = old ? old->x : 0, y = old ? old->y : 0;
    if (play && old) play->removeObject(old);
    PlayState::boyfriend = make<Boyfriend>(x, y, name);
    if (play) {
        play->addObject(PlayState::boyfriend);
        if (play->iconP1) play->iconP1->animation->play(name);
    }
}

rt::Dynamic ModchartState::getPropertyByName(const std::string& name) {
    const Ref<PlayState> play = PlayState::instance;
    if (!play) return rt::Dynamic();
    // The member's own read: a field is read as it is stored, not through a getter.
    const rt::MemberInfo* member = play->classInfo().findMember(name);
    return member && member->get ? member->get(*play) : rt::Dynamic();
}
