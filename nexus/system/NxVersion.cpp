#include "nexus/system/NxVersion.h"

std::string NxVersion::sha;

std::string NxVersion::toString() const {
    std::string text =
        "Nexus " + rt::intToString(major) + "." + rt::intToString(minor) + "." + rt::intToString(patch);
    if (!sha.empty()) text += "@" + sha.substr(0, 7);
    return text;
}
