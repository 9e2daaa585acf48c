// Sections: the hand-over record, create (display and work list), the worker's jobs, each
// frame on the game thread (results, progress, the switch).

#include "source/Caching.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "nexus/NxG.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/math/NxRect.h"
#include "nexus/ui/NxBar.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sound.h"
#include "runtime/Numbers.h"
#include "source/CacheWork.h"
#include "source/HelperFunctions.h"
#include "source/Paths.h"
#include "source/PlayerSettings.h"
#include "source/TitleState.h"
#include "source/VeskEngineData.h"

std::map<std::string, Ref<NxGraphic>> Caching::bitmapData;

namespace {
// The songs' sounds, kept for the run like the images: the asset cache lets go, at a screen
// switch, of what nothing else holds.
std::vector<Ref<display::Sound>>& keptSounds() {
    static std::vector<Ref<display::Sound>> sounds;
    return sounds;
}

constexpr const char* kCharacters = "assets/shared/images/characters";
constexpr const char* kSongs = "assets/songs";

// The folder's entry names, sorted so that every run caches in the same order; a missing or
// unreadable folder is traced and gives none.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) TRACE("cannot list ", folder, ": ", ec.message());
    std::sort(names.begin(), names.end());
    return names;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string withoutPng(std::string name) {
    for (size_t at = name.find(".png"); at != std::string::npos; at = name.find(".png", at))
        name.erase(at, 4);
    return name;
}
} // namespace

// ---- the hand-over record

struct Caching::Decoded {
    bool image = false;
    std::string name; // the folder entry
    std::string key;  // an image's atlas name
    std::string path; // an image's file
    Ref<display::BitmapData> bitmap;
    std::vector<std::pair<std::string, Ref<display::Sound>>> sounds; // by asset id
    std::vector<std::string> errors;
};

void Caching::construct(Ref<TransitionData> transIn_, Ref<TransitionData> transOut_) {
    MusicBeatState::construct(std::move(transIn_), std::move(transOut_));
}

// ---- create

void Caching::create() {
    NxG::save->bind("tuvolo", "corvane");
    PlayerSettings::init();
    VeskEngineData::initSave();

    if (NxG::mouse) NxG::mouse->set_visible(false);
    if (NxG::worldBounds) {
        NxG::worldBounds->x = NxG::worldBounds->y = 0;
        NxG::worldBounds->width = NxG::worldBounds->height = 0;
    }

    bitmapData.clear();
    keptSounds().clear();

    text = make<NxText>(NxG::width / 2.0, NxG::height / 2.0 + 300, 0, std::string("Loading..."), 34);
    text->set_alignment(std::string("center"));
    text->set_alpha(0);

    veskLogo = make<NxSprite>(NxG::width / 2.0, NxG::height / 2.0);
    veskLogo->loadGraphic(rt::Dynamic(Paths::imagePath("VeskEngineLogo")));
    const Float logoWidth = veskLogo->get_width(), logoHeight = veskLogo->height;
    veskLogo->set_x(veskLogo->x - logoWidth / 2);
    veskLogo->set_y(veskLogo->y - (logoHeight / 2 + 100));
    text->set_y(text->y - (logoHeight / 2 - 125));
    text->set_x(text->x - 170);
    veskLogo->setGraphicSize(rt::floatToInt(logoWidth * 0.6));
    veskLogo->set_antialiasing(true);
    veskLogo->set_alpha(0);

    if (NxG::save->data.get("cacheImages").toBool()) {
        TRACE("caching images...");
        for (const std::string& name : entriesOf(kCharacters))
            if (endsWith(name, ".png")) images.push_back(name);
    }
    TRACE("caching music...");
    music = entriesOf(kSongs);
    toBeDone = static_cast<Int>(images.size() + music.size());

    // The bar refuses an empty range; with nothing to cache there is no progress to show and
    // the first frame moves on.
    if (toBeDone > 0) {
        auto bar = make<NxBar>(10, NxG::height - 50, NxBarFillDirection::LEFT_TO_RIGHT, NxG::width, 40,
                               shared_from_this(), "done", 0, toBeDone);
        bar->set_color(NxColor(0xFF800080u));
        add(bar);
    }
    add(veskLogo);
    add(text);

    TRACE("starting caching..");
    cache();
    MusicBeatState::create();
}

// ---- the worker's jobs

void Caching::cache() {
    TRACE("LOADING: ", toBeDone, " OBJECTS.");
    using Job = CacheWork<std::shared_ptr<Decoded>>::Job;
    std::vector<Job> jobs;
    // Everything a job needs is looked up here, on the game thread: the asset store and the
    // trace log are not the worker's to touch.
    for (const std::string& name : images) {
        auto entry = std::make_shared<Decoded>();
        entry->image = true;
        entry->name = name;
        entry->key = withoutPng(name);
        entry->path = std::string(kCharacters) + "/" + name;
        const std::optional<std::string> file = display::Assets::resolveInRoot(entry->path);
        jobs.push_back([entry, file]() {
            if (!file) {
                entry->errors.push_back("refused path " + entry->path);
                return entry;
            }
            try {
                entry->bitmap = display::BitmapData::fromPNGFile(*file);
            } catch (const std::exception& e) {
                entry->errors.push_back(e.what());
            }
            return entry;
        });
    }
    for (const std::string& name : music) {
        auto entry = std::make_shared<Decoded>();
        entry->name = name;
        std::vector<std::pair<std::string, std::string>> files; // id, file
        const std::string song = Paths::songFolder(name);
        if (!song.empty())
            for (const std::string& id : {Paths::instPath(name), Paths::voicesPath(name)}) {
                if (!display::Assets::exists(id, display::AssetType::SOUND) &&
                    !display::Assets::exists(id, display::AssetType::MUSIC))
                    continue; // a song without vocals, or a plain file: nothing to cache
                if (display::Assets::cache.hasSound(id)) continue;
                if (auto path = display::Assets::getPath(id))
                    if (auto file = display::Assets::resolveInRoot(*path)) files.emplace_back(id, *file);
            }
        jobs.push_back([entry, files]() {
            for (const auto& [id, file] : files) {
                try {
                    entry->sounds.emplace_back(id, display::Sound::fromFile(file));
                } catch (const std::exception& e) {
                    entry->errors.push_back(id + ": " + e.what());
                }
            }
            return entry;
        });
    }
    work = std::make_shared<CacheWork<std::shared_ptr<Decoded>>>(std::move(jobs));
}

// ---- each frame

void Caching::takeIn(Decoded& result) {
    for (const std::string& error : result.errors)
        TRACE("cannot cache ", result.name, ": ", error);
    if (result.image) {
        if (!result.bitmap) return;
        TRACE("id ", result.key, " file - ", result.path, " ", result.bitmap->width);
        Ref<NxGraphic> graphic = NxGraphic::fromBitmapData(result.bitmap);
        if (!graphic) return;
        graphic->persist = true;
        graphic->set_destroyOnNoUse(false);
        bitmapData[result.key] = graphic;
        return;
    }
    for (auto& [id, sound] : result.sounds) {
        display::Assets::cache.setSound(id, sound);
        keptSounds().push_back(sound);
    }
    TRACE("cached ", result.name);
}

void Caching::showProgress() {
    if (toBeDone == 0 || done == toBeDone) return;
    const Float a = HelperFunctions::truncateFloat(static_cast<Float>(done) / toBeDone * 100, 2) / 100;
    veskLogo->set_alpha(a);
    text->set_alpha(a);
    text->set_text("Loading... (" + std::to_string(done) + "/" + std::to_string(toBeDone) + ")");
}

void Caching::update(Float elapsed) {
    if (work) {
        done = std::min<Int>(work->done(), toBeDone);
        for (const auto& result : work->take()) {
            takeIn(*result);
            ++taken;
        }
        showProgress();
        if (!loaded && work->finished() && taken >= work->done()) {
            TRACE("Finished caching...");
            loaded = true;
            TRACE(display::Assets::cache.hasBitmapData("GF_assets"));
        }
    }
    if (loaded && !switchRequested) {
        switchRequested = true;
        NxG::switchState(make<TitleState>());
    }
    MusicBeatState::update(elapsed);
}

void Caching::destroy() {
    // Waits for the file being decoded, not for the rest.
    if (work) work->stop();
    work = nullptr;
    MusicBeatState::destroy();
}

RT_REFLECT(Caching, "Caching", MusicBeatState) {
    r.factory();
    r.field("toBeDone", &Caching::toBeDone);
    r.field("done", &Caching::done);
    r.field("loaded", &Caching::loaded);
}
