#pragma once
// Keeps the saves a test binds in a temporary directory of its own.

#include <filesystem>
#include <unistd.h>

#include "platform/display/SharedObject.h"

struct SaveDirectory {
    std::filesystem::path dir;
    SaveDirectory() {
        char pattern[] = "/tmp/tuvolo-sound-save-XXXXXX";
        dir = mkdtemp(pattern);
        display::SharedObject::dropCache();
        display::SharedObject::setStorageDirectory(dir);
    }
    ~SaveDirectory() {
        display::SharedObject::dropCache();
        display::SharedObject::setStorageDirectory(std::nullopt);
        std::filesystem::remove_all(dir);
    }
};
