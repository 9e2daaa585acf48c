#pragma once
// Discord presence: a thread of its own runs the presence client's callbacks every 2 s, and
// the screens publish what the player is doing with changePresence.
//
// One thread and one client per process: the first initialize starts them, later calls only
// trace; shutdown wakes the wait, joins the thread and then closes the client, once. Without
// an application ID (the build setting TUVOLO_DISCORD_APPLICATION_ID, empty in the
// repository) presence is off: nothing starts, and changePresence and shutdown do nothing.
// Every operation may be called from any thread and none of them waits for the service.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Numbers.h"

class DiscordClient {
public:
    struct Settings {
        std::string applicationID;
        // Where to look for the service's socket; empty means the client's usual folders.
        std::vector<std::string> folders;
        // The wall clock in milliseconds since the Unix epoch.
        std::function<Float()> nowMs;
        // Pause between two runs of the client's callbacks.
        std::chrono::milliseconds interval{2000};
    };

    // The build's application ID, the system clock and the client's usual folders.
    static Settings defaultSettings();
    // Replaces the settings of the next start and allows a start again after a shutdown
    // (tests run several clients in one process). Ignored while the thread runs.
    static void configure(Settings settings);

    static void initialize();
    // endTimestamp is the remaining time in milliseconds; with a start timestamp it becomes
    // an absolute end.
    static void changePresence(const std::string& details, const std::optional<std::string>& state,
                               const std::optional<std::string>& smallImageKey = std::nullopt,
                               bool hasStartTimestamp = false,
                               std::optional<Float> endTimestamp = std::nullopt);
    static void shutdown();

    static void onReady();
    static void onError(Int errorCode, const std::string& message);
    static void onDisconnected(Int errorCode, const std::string& message);

    DiscordClient() = delete;

private:
    static void clientLoop(Settings settings);
};
