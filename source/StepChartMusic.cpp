/*
 * Loads the current step chart's music after narrowing its name down in steps: first the spelling,
 * then the place once links are resolved, then kind and size, with decoding last. Each refusal is
 * traced and returns null, so a caller has to cope with having no sound.
 */
#include "source/StepChartMusic.h"

#include <filesystem>
#include <string>

#include "platform/display/Sound.h"
#include "runtime/Error.h"
#include "source/PlayState.h"
#include "source/smTools/SMFile.h"
#include "source/smTools/SMHeader.h"

Ref<display::Sound> StepChartMusic::read() {
    const auto& sm = PlayState::sm;
    const std::string name = sm && sm->header ? sm->header->MUSIC : std::string();
    const std::string folder = PlayState::pathToSm.value_or("");
    TRACE("Loading " + folder + "/" + name);
    namespace fs = std::filesystem;
    const bool plain = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
                       name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
    if (!plain) {
        TRACE("Refused the step chart's music \"" + name.substr(0, 64) + "\": not a plain file name");
        return nullptr;
    }
    std::error_code ec;
    // The folder is made canonical as well, or one reached through a link would never equal the
    // resolved file's parent.
    const fs::path root = fs::canonical(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (ec) {
        TRACE("Refused the step chart's music: its folder cannot be resolved");
        return nullptr;
    }
    // Links are followed here, so a plain name that links elsewhere shows its real parent and is
    // refused.
    const fs::path file = fs::canonical(root / name, ec);
    if (ec || file.parent_path() != root || !fs::is_regular_file(file, ec)) {
        TRACE("Refused the step chart's music \"" + name.substr(0, 64) + "\": not a file inside its folder");
        return nullptr;
    }
    const std::uintmax_t size = fs::file_size(file, ec);
    // A size that cannot be read is refused in the same way as one over the limit.
    if (ec || size > MAX_BYTES) {
        TRACE("Refused the step chart's music \"" + name.substr(0, 64) + "\": too large");
        return nullptr;
    }
    try {
        return display::Sound::fromFile(file.string());
    } catch (const rt::Error& error) {
        TRACE("The step chart's music cannot be played: " + std::string(error.what()).substr(0, 120));
        return nullptr;
    }
}
