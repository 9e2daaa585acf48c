// What script functions act on: actors by id, the script's picture sprites, character
// exchanges and field reads of the play screen.
// Sections: actors, Lua sprites, characters and fields.
#include <algorithm>
#include <filesystem>

#include "nexus/NxG.h"
#include "platform/display/BitmapFile.h"
#include "platform/display/Matrix.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/HealthIcon.h"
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
    const Ref<display::BitmapData> picture = display::BitmapFile::fromFile(file->string());
    if (!picture || picture->width < 1 || picture->height < 1) {
        TRACE("no script picture \"", fileName.substr(0, 40), "\": missing or not a PNG image");
        return id;
    }

    auto sprite = make<NxSprite>(0, 0);
    // Shrunk to fit the game area, never enlarged.
    const Float scale =
        std::min({Float(NxG::width) / picture->width, Float(NxG::height) / picture->height, 1.0});
    sprite->makeGraphic(std::max<Int>(1, rt::floatToInt(picture->width * scale)),
                        std::max<Int>(1, rt::floatToInt(picture->height * scale)), NxColor(0));
    const Ref<display::BitmapData> pixels = sprite->get_pixels()->clone();
    pixels->fillRect(*pixels->get_rect(), 0);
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
