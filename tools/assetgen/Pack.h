#pragma once
// The asset pack being written: files under <out>/assets (and <out>/nexus for the
// engine's own assets) and one manifest per library under <out>/manifest.
//
// Manifest format (manifest/<library>.json):
//   {"name": "shared", "assets": [{"id": "assets/shared/images/x.png",
//                                  "path": "assets/shared/images/x.png", "type": "IMAGE"}]}
// The id is the part of an asset id after the library prefix ("shared:" is left out);
// the path is relative to the output folder, which is the game's working directory.
// The default library ("default", also called "preload") holds assets/... and nexus/...

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace assetgen {

enum class AssetType { IMAGE, TEXT, SOUND, MUSIC, BINARY, FONT };
const char* typeName(AssetType type);

class Pack {
public:
    explicit Pack(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // Writes root/path, only when the bytes differ from what is there, and lists it in
    // the library's manifest under the id path.
    void write(const std::string& library, const std::string& path, AssetType type,
               const std::vector<std::uint8_t>& bytes);
    void writeText(const std::string& library, const std::string& path, AssetType type,
                   const std::string& text);
    // Writes a file that is not an asset of any library (the contact sheet, licences).
    void writeLoose(const std::string& path, const std::vector<std::uint8_t>& bytes);

    // Writes manifest/<library>.json for every library seen and for every start-up library.
    void writeManifests();

    size_t filesWritten() const { return written_; }

private:
    struct Entry {
        std::string path;
        AssetType type;
    };
    std::filesystem::path root_;
    std::map<std::string, std::vector<Entry>> libraries_;
    size_t written_ = 0;
};

// Writes a file whole through a temporary file renamed into place; throws
// std::runtime_error when it cannot (a full disk, a failed close).
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Runs every generator into root, writes the manifests and, last of all, manifest/.stamp,
// which the build takes to mean the pack is whole. Returns 0, or 1 with a message on stderr
// when any file could not be written; the stamp is then missing, so the next build tries again.
// With generator names in `only`, runs just those (for checks that regenerate part of the pack)
// and writes neither manifests nor the stamp; an unknown name returns 2.
int generatePack(const std::filesystem::path& root, const std::vector<std::string>& only = {});

// Generators add their assets to the pack; they run in name order.
using Generator = void (*)(Pack&);
struct GeneratorRegistrar {
    GeneratorRegistrar(const char* name, Generator generator);
};

#define ASSETGEN_GENERATOR(name, function)                                                                   \
    static const ::assetgen::GeneratorRegistrar assetgenRegistrar_##function {                               \
        name, function                                                                                       \
    }

} // namespace assetgen
