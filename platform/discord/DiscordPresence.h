#pragma once
// What the presence service shows for this game. Empty texts and zero timestamps are
// left out of the message.

#include <cstdint>
#include <string>

namespace discord {

struct DiscordPresence {
    std::string details;
    std::string state;
    std::string largeImageKey;
    std::string largeImageText;
    std::string smallImageKey;
    // Whole seconds since the Unix epoch; 0 for none.
    int64_t startTimestamp = 0;
    int64_t endTimestamp = 0;
};

} // namespace discord
