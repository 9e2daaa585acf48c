/*
 * Runs the registered generators against one Pack, which writes their files below the output root
 * and remembers the listed assets by library, then turns those records into a JSON manifest per
 * library. Registrar objects fill the generator map during static initialization, before main
 * calls generatePack. The stamp is removed before the first generator runs and comes back only
 * after the manifests, so a run that throws in between leaves none.
 */
#include "tools/assetgen/Pack.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "runtime/AtomicWrite.h"

namespace assetgen {

const char* typeName(AssetType type) {
    switch (type) {
    case AssetType::IMAGE:
        return "IMAGE";
    case AssetType::TEXT:
        return "TEXT";
    case AssetType::SOUND:
        return "SOUND";
    case AssetType::MUSIC:
        return "MUSIC";
    case AssetType::BINARY:
        return "BINARY";
    case AssetType::FONT:
        return "FONT";
    }
    // Reached only by a value outside the enumerators; with no default label, a compiler can still
    // warn when a new type lacks its case.
    return "BINARY";
}

Pack::Pack(std::filesystem::path root) : root_(std::move(root)) {}

void Pack::writeLoose(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path target = root_ / path;
    {
        // The inner block closes this stream before the file is replaced, since some platforms
        // refuse to replace an open file. A missing file fails to open and goes on to be written.
        std::ifstream in(target, std::ios::binary);
        if (in) {
            std::vector<std::uint8_t> old((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
            if (old == bytes) return; // unchanged: keep the timestamp
        }
    }
    std::filesystem::create_directories(target.parent_path());
    writeFile(target, bytes);
    ++written_;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    if (const std::error_code ec = rt::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        throw std::runtime_error("cannot write " + path.string() + ": " + ec.message());
}

void Pack::write(const std::string& library, const std::string& path, AssetType type,
                 const std::vector<std::uint8_t>& bytes) {
    writeLoose(path, bytes);
    // Listed even when writeLoose found the bytes unchanged, so the manifest does not depend on
    // what was already on disk.
    libraries_[library].push_back({path, type});
}

void Pack::writeText(const std::string& library, const std::string& path, AssetType type,
                     const std::string& text) {
    write(library, path, type, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void Pack::writeManifests() {
    // Start-up registers these libraries, so each has a manifest even when empty.
    for (const char* name : {"default", "shared", "songs", "tutorial", "week1", "week4", "week6"})
        libraries_[name];
    // The map gives the libraries in name order and ordered_json keeps the keys as inserted, so
    // equal assets give equal bytes and writeLoose leaves the old manifest alone.
    for (const auto& [library, entries] : libraries_) {
        nlohmann::ordered_json manifest;
        manifest["name"] = library;
        manifest["assets"] = nlohmann::ordered_json::array();
        for (const auto& e : entries)
            manifest["assets"].push_back({{"id", e.path}, {"path", e.path}, {"type", typeName(e.type)}});
        const std::string text = manifest.dump(1);
        writeLoose("manifest/" + library + ".json", std::vector<std::uint8_t>(text.begin(), text.end()));
    }
}

namespace {
// A local static is built on first use, so registrars in other source files can call this in
// whatever order they are initialized.
std::map<std::string, Generator>& generators() {
    static std::map<std::string, Generator> all;
    return all;
}
} // namespace

GeneratorRegistrar::GeneratorRegistrar(const char* name, Generator generator) {
    generators()[name] = generator;
}

int generatePack(const std::filesystem::path& root, const std::vector<std::string>& only) {
    const std::filesystem::path stamp = root / "manifest" / ".stamp";
    // Names are checked before anything is touched, so a mistyped one leaves the pack and its
    // stamp as they were. A valid partial run does remove the stamp and does not put it back.
    for (const std::string& name : only)
        if (!generators().count(name)) {
            std::fprintf(stderr, "assetgen: no generator named \"%s\"\n", name.c_str());
            return 2;
        }
    const auto chosen = [&only](const std::string& name) {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    };
    try {
        // Until the stamp is written again the build knows the pack is not whole.
        std::filesystem::remove(stamp);
        using Clock = std::chrono::steady_clock;
        const auto seconds = [](Clock::time_point from) {
            return std::chrono::duration<double>(Clock::now() - from).count();
        };
        const Clock::time_point started = Clock::now();
        Pack pack(root);
        // Each generator's time, so a slow addition shows in every CI log.
        for (const auto& [name, generator] : generators()) {
            if (!chosen(name)) continue;
            const Clock::time_point at = Clock::now();
            generator(pack);
            std::printf("assetgen: %-22s %6.2f s\n", name.c_str(), seconds(at));
        }
        // Part of a pack lists only part of each library and is not whole: no manifests, no stamp.
        if (only.empty()) {
            pack.writeManifests();
            // Written directly rather than through the pack, so it is neither compared with an old
            // stamp nor counted in filesWritten().
            writeFile(stamp, {'o', 'k', '\n'});
        }
        std::printf("assetgen: %zu files written in %.2f s\n", pack.filesWritten(), seconds(started));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace assetgen
