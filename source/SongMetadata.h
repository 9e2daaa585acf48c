#pragma once
// One song of a menu's week table: its name, its week and the character its icon shows.

#include <optional>
#include <string>

#include "runtime/Reflect.h"

class SongMetadata : public rt::Object {
    RT_CLASS(SongMetadata)

    std::string songName;
    Int week = 0;
    std::optional<std::string> songCharacter; // none for a song past a short character list

    void construct(std::string song, Int week, std::optional<std::string> songCharacter);
};
