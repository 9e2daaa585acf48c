// What script functions act on: actors by id, the script's picture sprites, character
// exchanges and field reads of the play screen.
// Sections: actors, Lua sprites, characters and fields.
#include <algorithm>
#include <filesystem>

#include "nexus/NxG.h"
#include "platform/display/Error.h"
#include "platform/display/FileBytes.h"
#include "platform/display/Matrix.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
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

// What a picture costs the script's budget: decoding runs in C, where the hook never runs, so
// it is charged by the pixels decoded, and drawing it at its shown size by the pixels drawn.
// Up to the game area's pixels, less than the time they take against plain instructions (a
// song's 64 screen-size pictures must fit one call); past it, what that time is worth, as
// the picture is shrunk to the game area anyway.
constexpr long long kDecodeCostPerPixel = 2;
constexpr long long kOversizeDecodeCostPerPixel = 28;
constexpr long long kDrawnPixelsPerInstruction = 2;
constexpr int64_t kGameAreaPixels = int64_t(1280) * 720;

// The picture at file for a script: its size is read from its header and bounded before
// anything is decoded, and the file and its pixels count in the script's memory while they
// are read. It is decoded here, on the game thread, and nothing keeps the decode. Null with
// a trace for a picture that is missing, not a PNG or too large; fails the script call when
// the memory cap has no room for it.
Ref<display::BitmapData> readScriptPicture(const std::filesystem::path& file, const std::string& fileName,
                                           LuaSandbox::HostBytes& held) {
    const std::string shown = "no script picture \"" + fileName.substr(0, 40) + "\": ";
    const std::uintmax_t size = display::regularFileSize(file.string());
    if (size == 0) {
        TRACE(shown, "missing or not a file");
        return nullptr;
    }
    if (size > ModchartState::MAX_PICTURE_FILE_BYTES) {
        TRACE(shown, "larger than ", ModchartState::MAX_PICTURE_FILE_BYTES, " bytes");
        return nullptr;
    }
    if (!held.hold(size_t(size))) throw rt::Error("not enough memory");
    std::optional<std::vector<uint8_t>> bytes =
        display::readFileBytes(file.string(), ModchartState::MAX_PICTURE_FILE_BYTES);
    if (!bytes) {
        TRACE(shown, "cannot be read");
        return nullptr;
    }
    try {
        const auto [width, height] = display::BitmapData::pngSize(*bytes);
        const int64_t pixels = int64_t(width) * int64_t(height);
        if (pixels > ModchartState::MAX_PICTURE_PIXELS) {
            TRACE(shown, width, "x", height, " pixels, more than the ", ModchartState::MAX_PICTURE_PIXELS,
                  " a script picture may have");
            return nullptr;
        }
        if (!held.hold(bytes->size() + size_t(pixels) * 4)) throw rt::Error("not enough memory");
        if (ModchartState::lua)
            LuaSandbox::charge(ModchartState::lua, std::min(pixels, kGameAreaPixels) * kDecodeCostPerPixel +
                                                       std::max<int64_t>(0, pixels - kGameAreaPixels) *
                                                           kOversizeDecodeCostPerPixel);
        return display::BitmapData::fromPNGBytes(*bytes);
    } catch (const display::Error& e) {
        TRACE(shown, "not a PNG image (", e.what(), ")");
        return nullptr;
    }
}

} // namespace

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
    // The work is bounded by the pixels and charged by them, so the CPU ceiling leaves it out:
    // a slow machine must still make a song's pictures.
    const LuaSandbox::CeilingPause pause;
    LuaSandbox::HostBytes held(lua);
    const Ref<display::BitmapData> picture = readScriptPicture(*file, fileName, held);
    if (!picture) return id;

    auto sprite = make<NxSprite>(0, 0);
    // Shrunk to fit the game area, never enlarged, onto a transparent canvas of its size.
    const Float scale =
        std::min({Float(NxG::width) / picture->width, Float(NxG::height) / picture->height, 1.0});
    const Int width = std::max<Int>(1, rt::floatToInt(picture->width * scale));
    const Int height = std::max<Int>(1, rt::floatToInt(picture->height * scale));
    if (lua) LuaSandbox::charge(lua, int64_t(width) * int64_t(height) / kDrawnPixelsPerInstruction);
    const Ref<display::BitmapData> pixels = make<display::BitmapData>(width, height, true, 0);
    const auto matrix = make<display::Matrix>();
    matrix->scale(scale, scale);
    pixels->draw(*picture, matrix.get(), nullptr, std::nullopt, nullptr, true);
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
