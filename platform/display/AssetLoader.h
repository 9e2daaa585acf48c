#pragma once
// Asset loads that finish later, each reported by a callback on the game thread at a frame
// event of the stage (Stage::onFrame pumps them), never inside the call that asked.
//
// A sound is read and decoded on a worker thread, which is what makes a song's audio slow;
// the store is touched only on the game thread, so a library and a manifest are read there
// at the next pump (they are small). A decoded sound goes into the asset cache before its
// callback runs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/display/Assets.h"

namespace display {

class Sound;

class AssetLoader {
public:
    // library is null exactly when error is not empty.
    using LibraryDone = std::function<void(const Ref<AssetLibrary>& library, const std::string& error)>;
    // Null when the sound is missing or cannot be decoded (a trace line says why).
    using SoundDone = std::function<void(const Ref<Sound>& sound)>;

    enum class ManifestStatus { OK, UNREADABLE, UNPARSABLE };
    using ManifestDone = std::function<void(ManifestStatus status, const Ref<AssetLibrary>& library,
                                            const std::string& error)>;

    // The library by name, as Assets::loadLibrary loads it.
    static void loadLibrary(const std::string& name, LibraryDone done);
    // Names one load for finish(); never 0.
    using Ticket = uint64_t;

    // A SOUND or MUSIC asset by id, kept in the asset cache.
    static Ticket loadSound(const std::string& id, SoundDone done);
    // A library read from a manifest file, not registered: UNREADABLE when the file cannot
    // be opened, UNPARSABLE when it is no manifest.
    static void loadManifest(const std::string& path, ManifestDone done);

    // Runs the loads that are due and the callbacks of those finished, in the order asked.
    // A load asked for by a callback is due at the next pump.
    static void pump();
    // Finishes one load at once, for a caller that cannot go on without it: starts it if no
    // pump has yet, waits for its worker and reports it (its callback runs inside this call).
    // A load already reported or dropped is left alone.
    static void finish(Ticket ticket);
    // Loads asked for and not yet reported.
    static size_t pending();
    // Whether the load is asked for and not yet reported.
    static bool pending(Ticket ticket);
    // Drops every load not yet reported (their callbacks never run), waiting for workers.
    static void clear();

    AssetLoader() = delete;
};

} // namespace display
