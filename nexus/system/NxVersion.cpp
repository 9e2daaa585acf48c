#include "nexus/system/NxVersion.h"

std::string NxVersion::sha;

std::string NxVersion::toString() const {
    // Appended piece by piece: GCC's -O3 warns about overlap in chains of operator+.
    std::string text = "Nexus ";
    text.append(rt::intToString(major)).append(".").append(rt::intToString(minor));
    text.append(".").append(rt::intToString(patch));
    if (!sha.empty()) text.append("@").append(sha, 0, 7);
    return text;
}
