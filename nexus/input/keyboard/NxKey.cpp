/*
 * Builds the key name tables from NX_KEYS and answers lookups from them. names() is the source of
 * both maps. Each table is a function-local static built on first use, so a call made during
 * static initialisation still finds it filled.
 */
#include "nexus/input/keyboard/NxKey.h"

const std::vector<std::pair<std::string, Int>>& NxKey::names() {
    static const std::vector<std::pair<std::string, Int>> table = [] {
        std::vector<std::pair<std::string, Int>> t{{"ANY", ANY}};
#define NX_KEY_ENTRY(name, code) t.emplace_back(#name, code);
        NX_KEYS(NX_KEY_ENTRY)
#undef NX_KEY_ENTRY
        return t;
    }();
    return table;
}

const std::unordered_map<std::string, Int>& NxKey::fromStringMap() {
    static const std::unordered_map<std::string, Int> map(names().begin(), names().end());
    return map;
}

const std::unordered_map<Int, std::string>& NxKey::toStringMap() {
    static const std::unordered_map<Int, std::string> map = [] {
        std::unordered_map<Int, std::string> m;
        // emplace keeps the first name if two keys ever share a code.
        for (const auto& [name, code] : names())
            m.emplace(code, name);
        return m;
    }();
    return map;
}

// Filled during static initialisation, before any manager or game object exists.
[[maybe_unused]] static const bool tablesFilled = (NxKey::fromStringMap(), NxKey::toStringMap(), true);

Int NxKey::fromString(const std::string& name) {
    std::string upper = name; // every key name is ASCII
    // Only a to z change, whatever the locale: "enter" becomes "ENTER" and gives 13, while "0"
    // stays as it is and gives NONE, because that key is named ZERO.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto it = fromStringMap().find(upper);
    return it == fromStringMap().end() ? NONE : it->second;
}

std::optional<std::string> NxKey::toString(Int code) {
    auto it = toStringMap().find(code);
    if (it == toStringMap().end()) return std::nullopt;
    return it->second;
}
