/*
 * Fills one song entry from construct's arguments and registers its three fields under their names
 * for the runtime's reflection.
 */
#include "source/SongMetadata.h"

#include <utility>

void SongMetadata::construct(std::string song, Int week_, std::optional<std::string> character) {
    songName = std::move(song);
    week = week_;
    songCharacter = std::move(character);
}

RT_REFLECT(SongMetadata, "SongMetadata", rt::Object) {
    r.field("songName", &SongMetadata::songName);
    r.field("week", &SongMetadata::week);
    r.field("songCharacter", &SongMetadata::songCharacter);
}
