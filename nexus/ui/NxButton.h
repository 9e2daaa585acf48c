#pragma once
// The button with a text caption: an NxTypedButton whose label is an NxText of the button's
// width, small, dark grey and centred. The caption follows the button's width whenever a
// graphic of another size is loaded.

#include <optional>
#include <string>

#include "nexus/text/NxText.h"
#include "nexus/ui/NxTypedButton.h"

class NxButton : public NxTypedButton<NxText> {
    RT_CLASS(NxButton)

    // A null text makes no label.
    void construct(Float x = 0, Float y = 0, std::optional<std::string> text = std::nullopt,
                   NxButtonEvent::Callback onClick = nullptr);

    void resetHelpers() override;
};
