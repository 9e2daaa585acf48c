#pragma once
// One entry of a drop-down menu: the id its pick reports and the label it shows.

#include <string>

struct NxUIStrIdLabel {
    std::string id;
    std::string label;

    bool operator==(const NxUIStrIdLabel&) const = default;
};
