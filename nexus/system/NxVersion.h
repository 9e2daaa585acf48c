#pragma once
// The engine's version: "Nexus 4.9.0", followed by "@" and seven characters of the build's
// commit when `sha` is set.

#include <string>

#include "runtime/Numbers.h"

class NxVersion {
public:
    static std::string sha; // empty unless the build sets it

    Int major = 0;
    Int minor = 0;
    Int patch = 0;

    NxVersion(Int major, Int minor, Int patch) : major(major), minor(minor), patch(patch) {}

    std::string toString() const;
};
